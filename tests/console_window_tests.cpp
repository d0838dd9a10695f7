// The decision to hold the console window open: only a window that the
// program has to itself, and that shows the report, is held; and the input
// modes of such a window while the run goes on and after it.
#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

#include "cli/console_window.h"
#include "rows.h"

namespace s3unpack {
namespace {

// Where the program was started, what its console shows, and whether the
// window is the program's own.
struct Situation {
    std::string_view how;
    ConsoleView console;
    bool owned;
};

std::ostream& operator<<(std::ostream& os, const Situation& situation) { return os << situation.how; }

class OwnsConsoleWindow : public ::testing::TestWithParam<Situation> {};

TEST_P(OwnsConsoleWindow, HeldOnlyWhenAloneOnTheConsoleThatShowsTheReport) {
    EXPECT_EQ(owns_console_window(GetParam().console), GetParam().owned);
}

constexpr Situation situations[] = {
    {"dropped onto or double-clicked in Explorer", {1, true}, true},
    {"alone on the console, output redirected", {1, false}, false},
    {"in cmd or PowerShell", {2, true}, false},
    {"in a shell of a shell", {3, true}, false},
    {"in a shell, output redirected", {2, false}, false},
    {"no console at all", {0, false}, false},
    {"no process list, output a console", {0, true}, false},
};

INSTANTIATE_TEST_SUITE_P(Situations, OwnsConsoleWindow, ::testing::ValuesIn(situations), testing::NamedByHow());

// While the run goes on, QuickEdit is off and every other bit as it was;
// after it, the mode is what it was, and where the mode read did not say
// what QuickEdit was, QuickEdit is on, so that the closing lines can be
// selected. Setting QuickEdit without the extended-flags bit would not
// change it, so both modes carry that bit.
TEST(OwnsConsoleWindow, TurnsQuickEditOffForTheRunAndBackAfterIt) {
    struct Row {
        std::string_view console;
        unsigned long mode;      // as read at the start
        unsigned long run;       // while the packages are unpacked
        unsigned long restored;  // at the closing lines
    };
    const Row rows[] = {
        {"as a console window starts: line input, echo, QuickEdit and insert on", 0x1F7, 0x1B7, 0x1F7},
        {"QuickEdit off already", 0x1B7, 0x1B7, 0x1B7},
        {"insert mode off", 0x1D7, 0x197, 0x1D7},
        {"a mode that says nothing of QuickEdit and insert mode", 0x007, 0x0A7, 0x0E7},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(without_quick_edit(row.mode), row.run) << row.console;
        EXPECT_EQ(restored_mode(row.mode), row.restored) << row.console;
    }
}

}  // namespace
}  // namespace s3unpack
