// Faults in the descriptors the tool is given: few file handles, closed
// standard streams, and a report that is read while the tool writes or only
// in part.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "folder_checks.h"
#include "package_builder.h"
#include "process_watch.h"
#include "refusals.h"
#include "rows.h"
#include "skips.h"
#include "tool_runner.h"
#include "tracing.h"
#include "wait_until.h"

namespace s3unpack::testing {
namespace {

namespace fs = std::filesystem;
using s3unpack::testing::operator<<;

// With 32 descriptors, of which three are the standard streams, a leak of
// one handle per entry or per package would make later opens fail.
// Linux only: the limit is set on the Linux child process
TEST_ONLY_WHERE(FileHandles, ThousandsOfEntriesFitALowOpenFileLimit, target_is_linux) {
    const WorkDir work;
    const std::vector<FixtureEntry> entries =
        numbered_entries(5000, [](std::size_t index) { return std::to_string(index); });
    std::string expected;
    for (const FixtureEntry& entry : entries) {
        expected.append("Extracting ").append(entry.name).append("...success!\n");
    }
    write_file(work.path() / "p.Sims3Pack", package_of(entries));
    write_file(work.path() / "q.Sims3Pack", package_of({{"q.package", "q"}}));
    // More packages than descriptors, too, for a handle leaked per package.
    std::vector<std::string> args = {"p.Sims3Pack"};
    std::string all = expected;
    for (int i = 0; i < 40; ++i) {
        args.emplace_back("q.Sims3Pack");
        all += "Extracting q.package...success!\n";
    }

    const RunResult run = run_tool(work.path(), args, {.max_open_files = 32});

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(run.out == all) << "not every entry was written";
    EXPECT_EQ(read_file(work.path() / "e4999.package"), "4999");
    EXPECT_EQ(read_file(work.path() / "q.package"), "q");
}

using FileHandlesEachWay = RefusingRows<Way>;

// Every way through the writer gives back its descriptors, on success and
// on failure: more entries than descriptors, each kind many times over, in a
// subfolder, over old files and links, large and small, and failing after
// the folder was opened or the bytes were partly staged (at a file-size
// limit). All entries take their bytes from the same two ranges.

// Linux only: the limits are set on the Linux child process
TEST_P_ONLY_WHERE(FileHandlesEachWay, EveryKindOfEntryGivesBackItsDescriptors, target_is_linux) {
    const Way& way = GetParam();
    constexpr std::size_t mib = std::size_t{1} << 20;
    const std::string small = "small bytes";
    const std::string big = random_bytes(2 * mib, 3);
    const WorkDir work;
    const fs::path cwd = work.path() / "cwd";
    put_files(work.path(), {{"outside.png", "outside"}, {"cwd/sub/", ""}});
    std::string elements, report;
    Files expected = {{"sub/", ""}};
    const auto entry = [&](const std::string& name, bool big_range, std::size_t length, bool written) {
        elements += packaged_file(name, big_range ? std::to_string(small.size()) : "0", std::to_string(length));
        report += "Extracting " + name + (written ? "...success!\n" : "...FAIL!\n");
        if (written) {
            expected[name] = big_range ? big.substr(0, length) : small;
        }
    };
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        put_files(cwd, {{"old" + n, "old"}, {"big" + n, "old"}, {"sub/dir" + n + "/", ""}});
        expected["sub/dir" + n + "/"] = "";
        fs::create_symlink("../outside.png", cwd / ("link" + n));
        entry("sub/new" + n, false, small.size(), true);
        entry("old" + n, false, small.size(), true);
        entry("link" + n, false, small.size(), true);
        entry("big" + n, true, mib + 1, true);
        entry("sub/dir" + n, false, small.size(), false);             // a folder holds the name
        entry("sub/missing/x" + n, false, small.size(), false);       // a missing folder part
        entry("too_big" + n, true, big.size(), false);                // past the file-size limit
        entry("old" + n, true, big.size(), false);                    // the same, replacing
        expected["old" + n] = small;
    }
    expected["outside.png"] = "outside";
    write_file(work.path() / "p.Sims3Pack", package_bytes(manifest_of(elements), small + big));

    const RunOptions limits = {.max_open_files = 24, .max_file_size = mib + mib / 2, .refusals = way.refusals};
    const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, limits);

    EXPECT_EQ(run.exit_status, 0) << "ended by signal " << run.signal;
    EXPECT_TRUE(run.out == report) << "not every entry as expected:\n" << run.out;
    Files after = read_tree(cwd);
    after["outside.png"] = read_file(work.path() / "outside.png");
    EXPECT_TRUE(same_files(after, expected)) << "other bytes than expected";
}

INSTANTIATE_TEST_SUITE_P(Ways, FileHandlesEachWay, ::testing::ValuesIn(staging_ways), NamedByHow());

// Which standard streams the tool starts with closed.
struct ClosedStreams {
    const char* how;
    bool close_input;
    bool close_output;
    bool close_error;
};

class StandardStreamsClosed : public ::testing::TestWithParam<ClosedStreams> {};

// Started with standard input closed, the tool opens the package as
// descriptor 0; with standard output closed, its report goes nowhere, and
// the first file it opens takes descriptor 1; with standard error closed,
// descriptor 2. Every way every entry is written, large and small, new and
// replacing.
// Linux only: closes the Linux child's standard streams
TEST_P_ONLY_WHERE(StandardStreamsClosed, ClosedOnesDoNotStopTheRun, target_is_linux) {
    const ClosedStreams& row = GetParam();
    const std::string big = random_bytes((3 << 20) + 5, 4);
    const std::string small = random_bytes(5000, 5);
    const std::vector<FixtureEntry> entries = {
        {"big.package", big}, {"small.png", small}, {"old.package", small}, {"old_big.package", big}};
    const WorkDir work;
    const fs::path cwd = work.path() / "cwd";
    put_files(cwd, {{"old.package", "old"}, {"old_big.package", "old"}});
    write_file(work.path() / "p.Sims3Pack", package_of(entries));
    write_file(work.path() / "q.Sims3Pack", package_of({{"q.package", "q"}}));

    const RunResult run = run_tool(cwd, {"../p.Sims3Pack", "../q.Sims3Pack"},
                                   {.close_input = row.close_input,
                                    .close_output = row.close_output,
                                    .close_error = row.close_error});

    EXPECT_EQ(run.exit_status, 0) << "ended by signal " << run.signal;
    std::string report;
    Files expected = {{"q.package", "q"}};
    for (const FixtureEntry& entry : entries) {
        report += "Extracting " + entry.name + "...success!\n";
        expected[entry.name] = entry.bytes;
    }
    EXPECT_EQ(run.out, row.close_output ? "" : report + "Extracting q.package...success!\n");
    EXPECT_TRUE(same_files(read_tree(cwd), expected)) << "other bytes than the entries'";
}

constexpr ClosedStreams closed_streams[] = {
    {"standard input closed", true, false, false},
    {"standard output closed", false, true, false},
    {"standard error closed", false, false, true},
    {"input and output closed", true, true, false},
    {"all three closed", true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Rows, StandardStreamsClosed, ::testing::ValuesIn(closed_streams), NamedByHow());

// While a large entry is copied, its name is already on standard output:
// the tool is stopped while it holds its output file open, and the report
// read so far must hold the progress text.
// Linux only: stops a Linux process while it writes
TEST_ONLY_WHERE(Report, LargeEntryNameShowsBeforeItsCopy, target_is_linux) {
    SKIP_IF(needs(!strace_path().empty(), "strace to stop the tool at its writes"));
    const WorkDir work;
    const fs::path cwd = fresh_folder(work.path() / "cwd");
    write_package_with_large_entry(work.path() / "p.Sims3Pack", {{"big.package", ""}}, "big.package", held_entry);

    const fs::path log = work.path() / "writes.log";
    const RunningTool tool = start_tool(cwd, {"../p.Sims3Pack"}, {.through = stopped_at_each(log, write_calls)});
    std::string seen;
    const bool stopped = hold_where(
        tool.pid, log, [&](int traced) { return writes_in(traced, cwd); }, [&] { seen = read_available(tool); });
    const RunResult run = finish_tool(tool, seen);

    ASSERT_TRUE(stopped) << "the tool never wrote its output file: " << how_it_ended(run);
    EXPECT_EQ(seen, "Extracting big.package...") << "the progress text was not flushed before the copy";
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "Extracting big.package...success!\n");
    EXPECT_EQ(fs::file_size(cwd / "big.package"), held_entry);
}

// An entry of 1 MiB, the least that counts as large, shows its name before
// its copy as well: the tool is stopped as its first write returns, and
// what it wrote is the progress text alone.
// Linux only: stops the Linux program at a write
TEST_ONLY_WHERE(Report, AnEntryOfOneMebibyteShowsItsNameBeforeItsCopy, target_is_linux) {
    SKIP_IF(needs(!strace_path().empty(), "strace to stop the tool at a write"));
    const WorkDir work;
    const fs::path cwd = fresh_folder(work.path() / "cwd");
    const std::string bytes = random_bytes(1 << 20, 3);
    write_file(work.path() / "p.Sims3Pack", package_of({{"mib.package", bytes}}));
    const fs::path log = work.path() / "writes.log";

    const RunningTool tool = start_tool(cwd, {"../p.Sims3Pack"}, {.through = stopped_at_each(log, "write")});
    std::string seen;
    const bool held = hold_where(
        tool.pid, log, [](int) { return true; }, [&] { seen = read_available(tool); });
    const RunResult run = finish_tool(tool, seen);

    ASSERT_TRUE(held) << "the tool never stopped at a write";
    EXPECT_EQ(seen, "Extracting mib.package...") << "the progress text was not the first thing written";
    EXPECT_EQ(run.out, "Extracting mib.package...success!\n");
    EXPECT_EQ(read_file(cwd / "mib.package"), bytes);
}

// A reader that quits early (`| head -c 100`, or q in a pager) must not
// stop the unpacking: every entry is still written whole, and the exit
// status is 0. The pipe closes while the tool is still early in the package.
TEST(Report, AClosedReportPipeDoesNotStopTheRun) {
    const WorkDir work;
    const fs::path cwd = fresh_folder(work.path() / "cwd");
    const std::vector<FixtureEntry> entries =
        numbered_entries(2000, [](std::size_t index) { return random_bytes(100 + index % 7, index); });
    Files expected;
    for (const FixtureEntry& entry : entries) {
        expected[entry.name] = entry.bytes;
    }
    write_file(work.path() / "p.Sims3Pack", package_of(entries));

    const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, {.close_report_after = 100});

    EXPECT_EQ(run.exit_status, 0) << "ended by signal " << run.signal;
    std::string first_lines;
    for (std::size_t index = 0; index < 4; ++index) {
        first_lines.append("Extracting ").append(numbered_name(index)).append("...success!\n");
    }
    EXPECT_EQ(run.out, on_target(first_lines).substr(0, 100));
    const Files written = read_tree(cwd);
    EXPECT_EQ(written.size(), expected.size()) << "not every entry was written";
    EXPECT_TRUE(written == expected) << "other bytes than the entries'";
}

}  // namespace
}  // namespace s3unpack::testing
