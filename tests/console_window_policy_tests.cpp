// The window of the program's own over a fake console: when it is the
// program's own, what becomes of the console's input mode, and what the
// window shows at the end and in which order, whatever the platform.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/console_window.h"
#include "package/platform/console.h"
#include "package/platform/report.h"

namespace s3unpack {

// The console as the fake shows it, and what the window did to it, in order.
struct FakeConsole {
    ConsoleView view{1, true};
    bool input_opens = true;
    std::optional<unsigned long> mode = 0x01F7;  // as a console window starts, QuickEdit on
    bool mode_can_be_set = true;
    std::size_t width = 30;
    std::vector<std::string> done;
};

namespace {

FakeConsole console;

}  // namespace

struct ConsoleInput {};

void end_record(ConsoleInput* input) noexcept { delete input; }

ConsoleView view_console() { return console.view; }

ConsoleInputHandle open_console_input() { return console.input_opens ? ConsoleInputHandle(new ConsoleInput) : nullptr; }

std::optional<unsigned long> console_input_mode(ConsoleInput&) { return console.mode; }

bool set_console_input_mode(ConsoleInput&, unsigned long mode) {
    console.done.push_back("mode " + std::to_string(mode));
    return console.mode_can_be_set;
}

void flush_console_input(ConsoleInput&) { console.done.emplace_back("flush"); }

void wait_for_enter(ConsoleInput&) { console.done.emplace_back("wait"); }

std::size_t console_width() { return console.width; }

std::optional<std::string> console_title() { return "own title"; }

void set_console_title(std::string_view title) { console.done.push_back("title " + std::string(title)); }

std::optional<std::string> working_directory() { return "C:\\Mods\\Packages"; }

void report(std::string_view text) { console.done.push_back("report " + std::string(text)); }

void flush_report() {}

namespace {

const std::string quick_edit_off = "mode " + std::to_string(without_quick_edit(0x01F7));
const std::string quick_edit_back = "mode " + std::to_string(restored_mode(0x01F7));

// A run in the window as the fake console is set: claimed, then held at the
// end after `tally`'s run.
std::vector<std::string> run_in_window(FakeConsole setting, const RunTally* tally) {
    console = std::move(setting);
    OwnWindowHandle window = claim_own_window();
    const bool own = window != nullptr;
    hold_own_window(std::move(window), tally);
    console.done.insert(console.done.begin(), own ? "own" : "not own");
    return console.done;
}

TEST(OwnWindow, ShowsItsLinesFittedToTheWindowThenWaitsForEnter) {
    RunTally tally;
    count_written(tally, "C:\\Downloads\\Garden.Sims3Pack", "a.package", "A.PACKAGE", false);
    EXPECT_EQ(run_in_window({}, &tally),
              (std::vector<std::string>{"own", quick_edit_off, quick_edit_back, "flush",
                                        "report \ns3unpack " S3UNPACK_VERSION
                                        "\n1 new file written.\nThe files are in\n  C:\\Mods\\Packages.\n"
                                        "Press Enter to close this\n  window.",
                                        "wait"}));
}

TEST(OwnWindow, ADoubleClickShowsHowToUseIt) {
    FakeConsole wide;
    wide.width = 0;  // not told: the lines as they are
    const std::vector<std::string> done = run_in_window(wide, nullptr);
    ASSERT_EQ(done.size(), 6u);
    EXPECT_TRUE(done[4].starts_with("report \ns3unpack " S3UNPACK_VERSION "\nTo unpack downloads into")) << done[4];
    EXPECT_TRUE(done[4].ends_with(".\nPress Enter to close this window.")) << done[4];
}

// Only a console that the program has to itself, and that shows the
// report, is held; a mode that cannot be read or set is left alone, and so
// is an input that cannot be opened.
TEST(OwnWindow, IsHeldOnlyWhereItIsTheProgramsOwnAndTouchesOnlyWhatItCanRead) {
    struct Row {
        const char* what;
        FakeConsole console;
        std::vector<std::string> done;
    };
    FakeConsole shared;
    shared.view.processes = 2;
    FakeConsole redirected;
    redirected.view.output_is_console = false;
    FakeConsole no_input;
    no_input.input_opens = false;
    FakeConsole mode_unread;
    mode_unread.mode = std::nullopt;
    FakeConsole mode_unset;
    mode_unset.mode_can_be_set = false;
    const std::string closing = "report \ns3unpack " S3UNPACK_VERSION "\nNo file was written.\nPress Enter to close this\n  window.";
    const Row rows[] = {
        {"shared with a shell", shared, {"not own"}},
        {"its report redirected", redirected, {"not own"}},
        {"its input cannot be opened", no_input, {"not own"}},
        {"its mode cannot be read", mode_unread, {"own", "flush", closing, "wait"}},
        {"its mode cannot be set", mode_unset, {"own", quick_edit_off, "flush", closing, "wait"}},
    };
    for (const Row& row : rows) {
        const RunTally nothing;
        EXPECT_EQ(run_in_window(row.console, &nothing), row.done) << row.what;
    }
}

// A window that ends without its closing lines, as when the program is cut
// short, gives the console its mode back all the same.
TEST(OwnWindow, EndedEarlyItGivesTheModeBack) {
    console = {};
    {
        const OwnWindowHandle window = claim_own_window();
        ASSERT_NE(window, nullptr);
    }
    EXPECT_EQ(console.done, (std::vector<std::string>{quick_edit_off, quick_edit_back}));
}

}  // namespace
}  // namespace s3unpack
