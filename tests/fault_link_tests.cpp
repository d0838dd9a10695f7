// A staged file that cannot take its name: renames refused, and links that
// fail (the entry fails, and nothing of it stays) or cannot be made at all
// (the writer turns to temporary names).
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

// A way that renames or links are refused, and whether the entries that
// the test expects to be written that way are: where renames are refused,
// the new names (taken with a link); where links are, every entry.
struct RefusedWay {
    const char* how;
    unsigned refusals;
    bool written;
};

using LinkErrorsWithoutRenames = RefusingRows<RefusedWay>;

// The bytes are all staged, and then the staged file cannot take the name
// (renames refused, as by a file system that does not allow them here): a
// replacement fails with the old file kept and its temporary name gone,
// small (staged under a temporary name) and large (an unnamed file named
// for the exchange) alike. A new name that is linked in needs no rename.
// Linux only: refuses Linux system calls
TEST_P_ONLY_WHERE(LinkErrorsWithoutRenames, AStagedFileThatCannotTakeTheNameLeavesNoStray, target_is_linux) {
    const RefusedWay& row = GetParam();
    const std::string big = random_bytes((1 << 20) + 3, 1);
    const Files before = {{"small.package", "old small"}, {"big.package", "old big"}};
    const auto& [work, package, cwd] = RunFolder(package_of({{"small.package", "new small"}, {"big.package", big},
                                                             {"new.package", "new"}, {"new_big.package", big}}),
                                                 before);

    const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, {.refusals = row.refusals});

    EXPECT_EQ(run.exit_status, 0) << "ended by signal " << run.signal;
    const std::string new_result = row.written ? "success!\n" : "FAIL!\n";
    EXPECT_EQ(run.out, "Extracting small.package...FAIL!\nExtracting big.package...FAIL!\n"
                       "Extracting new.package..." + new_result + "Extracting new_big.package..." + new_result);
    Files expected = before;
    if (row.written) {
        expected["new.package"] = "new";
        expected["new_big.package"] = big;
    }
    EXPECT_TRUE(same_files(read_tree(cwd), expected)) << "other bytes than expected";
}

constexpr RefusedWay refused_renames[] = {
    {"as the platform stages", refuse_renames, true},
    {"named temporary files", refuse_renames | refuse_unnamed_files, stages_under_temporary_names},
};

INSTANTIATE_TEST_SUITE_P(Rows, LinkErrorsWithoutRenames, ::testing::ValuesIn(refused_renames), NamedByHow());

// A run of the tool in a fresh folder, cwd, of its own work folder, on
// ../p.Sims3Pack: a new entry, new.package, then next.package. The bytes
// are staged under temporary names where no exclusive rename is offered,
// and the first of the system calls `calls` fails with `error`.
struct FailedOnce {
    FailedOnce(const char* calls, const char* error)
        : run(run_tool(folder.cwd, {"../p.Sims3Pack"}, {.refusals = refuse_unnamed_files | refuse_rename_flags,
                                                         .through = failing_once(calls, error)})) {}

    RunFolder folder{package_of({{"new.package", "new"}, {"next.package", "next"}})};
    RunResult run;
};

// Where no exclusive rename is offered, a new name is taken by a link to the
// temporary name, which is then removed. When that removal fails (as in an
// append-only folder where the system cannot tell that it is one), the name
// holds the whole file all the same and is reported written; the temporary
// name stays beside it, holding the same bytes. The next entry is written
// as ever.
// Linux only: refuses Linux system calls
TEST_ONLY_WHERE(LinkErrors, ANewNameWhoseTemporaryCannotBeRemovedIsStillWritten, target_is_linux) {
    SKIP_IF(needs(!strace_path().empty(), "strace to fail one removal"));
    const auto& [folder, run] = FailedOnce("unlink,unlinkat", "EPERM");
    const fs::path& cwd = folder.cwd;

    EXPECT_EQ(run.out, "Extracting new.package...success!\nExtracting next.package...success!\n");
    Files after = read_tree(cwd);
    const std::vector<std::string> temporaries = take_temporaries(after);
    EXPECT_EQ(after, (Files{{"new.package", "new"}, {"next.package", "next"}}));
    ASSERT_EQ(temporaries.size(), 1U);
    EXPECT_EQ(read_file(cwd / temporaries[0]), "new");
}

// Staged under a temporary name where no exclusive rename is offered, a new
// name is taken by a link; a link that fails for its entry (no space for
// the name) fails that entry, with its temporary name gone, and is not
// taken for a file system without links: no rename then takes a name that
// may have come meanwhile. The next entry is written.
// Linux only: refuses Linux system calls
TEST_ONLY_WHERE(LinkErrors, ANamedLinkThatFailsFailsItsEntry, target_is_linux) {
    SKIP_IF(needs(!strace_path().empty(), "strace to fail one link"));
    const auto& [folder, run] = FailedOnce("link,linkat", "ENOSPC");

    EXPECT_EQ(run.out, "Extracting new.package...FAIL!\nExtracting next.package...success!\n");
    EXPECT_EQ(read_tree(folder.cwd), (Files{{"next.package", "next"}}));
}

class LinkErrorsRefused
    : public TracedRows<RefusedWay, "to stop the tool at its writes", RefusingRows<RefusedWay>> {};

// An error of one entry's link (here the folder cannot grow: ENOSPC) fails
// those entries and leaves nothing of them, and the bytes of later entries
// are still staged unnamed: a kill during a later large entry leaves
// nothing either. Links that cannot be made at all (ENOENT in a folder that
// is still there, EPERM: no way to link an unnamed file in) make each entry
// go through a temporary name, and they succeed.
// Linux only: refuses Linux system calls
RUNS_ONLY_WHERE(LinkErrorsRefused, FailOnlyTheirEntryOrTakeATemporaryName, target_is_linux);
// needs a writer that stages unnamed files; the portable one does not
TEST_P_ONLY_WHERE(LinkErrorsRefused, FailOnlyTheirEntryOrTakeATemporaryName, stages_unnamed_files) {
    const RefusedWay& row = GetParam();
    const Files before = {{"old1.package", "old one"}, {"old2.package", "old two"}};
    const std::vector<FixtureEntry> entries = {{"new1.package", "new one"}, {"old1.package", "new old one"},
                                               {"new2.package", "new two"}, {"old2.package", "new old two"},
                                               {"big.package", ""}};
    const RunFolder folder(WithLargeEntry{entries, "big.package", held_entry}, before);
    const fs::path& cwd = folder.cwd;
    const RunOptions options = {.refusals = row.refusals};

    if (row.written) {
        const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, options);
        EXPECT_EQ(run.out,
                  "Extracting new1.package...success!\nExtracting old1.package...success!\n"
                  "Extracting new2.package...success!\nExtracting old2.package...success!\n"
                  "Extracting big.package...success!\n");
        Files expected;
        for (const FixtureEntry& entry : entries) {
            expected[entry.name] = entry.bytes;
        }
        expected["big.package"] = large_entry_bytes(held_entry);
        EXPECT_TRUE(same_files(read_tree(cwd), expected)) << "other bytes than the entries'";
        return;
    }
    // The report is flushed before the large entry's copy.
    const fs::path log = folder.work.path() / "writes.log";
    RunOptions traced = options;
    traced.through = stopped_at_each(log, write_calls);
    const RunningTool tool = start_tool(cwd, {"../p.Sims3Pack"}, traced);
    std::string seen;
    int writer = -1;
    // Stopped in the large entry's copy, its name shown.
    const bool stopped = hold_where(
        tool.pid, log,
        [&](int traced) {
            writer = traced;
            read_report(tool, seen);
            return seen.ends_with("big.package...") && writes_in(traced, cwd);
        },
        [&] { kill(writer, SIGKILL); });
    const RunResult run = finish_tool(tool, seen);

    ASSERT_TRUE(stopped) << "the tool never wrote the large entry: " << how_it_ended(run);
    EXPECT_EQ(seen, "Extracting new1.package...FAIL!\nExtracting old1.package...FAIL!\n"
                    "Extracting new2.package...FAIL!\nExtracting old2.package...FAIL!\n"
                    "Extracting big.package...")
        << "the report was not flushed before the large entry's copy";
    EXPECT_EQ(run.out,
              "Extracting new1.package...FAIL!\nExtracting old1.package...FAIL!\n"
              "Extracting new2.package...FAIL!\nExtracting old2.package...FAIL!\n"
              "Extracting big.package...");
    EXPECT_EQ(read_tree(cwd), before) << "a failed link or the kill left a file behind";
}

constexpr RefusedWay link_refusals[] = {
    {"no space for a link", refuse_links_no_space, false},
    {"links not found", refuse_links_not_found, true},
    {"links not permitted", refuse_links, true},
};

INSTANTIATE_TEST_SUITE_P(Rows, LinkErrorsRefused, ::testing::ValuesIn(link_refusals), NamedByHow());

// The folder of an entry removed while its bytes are staged: that entry
// fails (neither its link nor a temporary name finds the folder) and leaves
// nothing, and the next new name is staged as unnamed as ever: one entry's
// error changes nothing for the entries after it. The tool is stopped as
// it opens the unnamed file in the folder, and the folder removed then.
// Linux only: removes a folder under a Linux process
RUNS_ONLY_WHERE(LinkErrors, AFolderRemovedUnderAnEntryFailsThatEntryAlone, target_is_linux);
// needs a writer that stages unnamed files; the portable one does not
TEST_ONLY_WHERE(LinkErrors, AFolderRemovedUnderAnEntryFailsThatEntryAlone, stages_unnamed_files) {
    SKIP_IF(needs(!strace_path().empty(), "strace to stop the tool at its opens and see how the next entry is staged"));
    const WorkDir work;
    write_file(work.path() / "p.Sims3Pack",
               package_of({{"sub/big.package", random_bytes(2 << 20, 2)}, {"next.package", "next"}}));
    const fs::path cwd = fresh_folder(work.path() / "cwd", {{"sub/", ""}});
    const fs::path log = work.path() / "opens.log";

    const RunningTool tool = start_tool(cwd, {"../p.Sims3Pack"}, {.through = stopped_at_each(log, "open,openat")});
    bool removed = false;
    const bool held = hold_where(
        tool.pid, log, [&](int traced) { return writes_in(traced, cwd / "sub"); },
        [&] { removed = fs::remove(cwd / "sub"); });  // the unnamed file is no entry of the folder
    const RunResult run = finish_tool(tool);

    ASSERT_TRUE(held) << "the tool never stopped with a file in the folder open";
    ASSERT_TRUE(removed) << "the folder could not be removed under the tool";
    EXPECT_EQ(run.out, "Extracting sub/big.package...FAIL!\nExtracting next.package...success!\n");
    EXPECT_EQ(read_tree(cwd), (Files{{"next.package", "next"}}));
    EXPECT_EQ(lines_with(log, "O_TMPFILE"), 2U) << "each entry staged as an unnamed file first";
    // The failed entry may try a temporary name in the folder that is gone;
    // none is ever made.
    EXPECT_EQ(lines_with(log, ".s3unpack-"), lines_with(log, "ENOENT")) << "a temporary name was given";
}

using LinkErrorsEachWay = TracedRows<Way, "to see the names the tool gives", RefusingRows<Way>>;

// Where an unnamed file can be linked in, by its descriptor or through
// /proc, a new name never passes through a temporary name, so that no kill
// can leave one; a replacement takes one only for its exchange. Staged under
// temporary names, every entry takes one. A name that fails on its own (the
// name of a folder) changes nothing for the names after it.
// Linux only: refuses and traces Linux system calls
TEST_P_ONLY_WHERE(LinkErrorsEachWay, NewNamesPassThroughATemporaryNameOnlyWhereUnnamedFilesCannotBeLinked, target_is_linux) {
    const Way& way = GetParam();
    const std::string large = random_bytes(2 << 20, 6);
    const auto& [work, package, cwd] =
        RunFolder(package_of({{"./", "x"}, {"new.package", "new"}, {"new-large.package", large}}));
    const fs::path log = work.path() / "names.log";

    const RunResult run = run_tool(cwd, {"../p.Sims3Pack"},
                                   {.refusals = way.refusals, .through = traced(log, "%file")});

    EXPECT_EQ(run.out, "Extracting ./...FAIL!\nExtracting new.package...success!\n"
                       "Extracting new-large.package...success!\n");
    EXPECT_TRUE(same_files(read_tree(cwd), {{"new.package", "new"}, {"new-large.package", large}}));
    const bool named = stages_under_temporary_names || (way.refusals & refuse_unnamed_files) != 0;
    EXPECT_EQ(lines_with(log, ".s3unpack-") > 0, named) << "temporary names in the trace";
}

INSTANTIATE_TEST_SUITE_P(Ways, LinkErrorsEachWay, ::testing::ValuesIn(staging_ways), NamedByHow());

using LinkErrorsUnnamedFilesUnusable = TracedRows<Way, "to count the tool's opens", RefusingRows<Way>>;

// A file system that cannot make unnamed files (FAT or exFAT through FUSE),
// or cannot link them in, has every entry, small or large, written under a
// temporary name; and each entry asks for an unnamed file again, so that
// what one entry met changes nothing for the next. The portable writer
// never asks.
// Linux only: refuses and traces Linux system calls
TEST_P_ONLY_WHERE(LinkErrorsUnnamedFilesUnusable, EveryEntryAsksForAnUnnamedFileAgain, target_is_linux) {
    const Way& way = GetParam();
    const std::vector<FixtureEntry> entries = numbered_entries(
        12, [](std::size_t index) { return random_bytes(index % 4 == 3 ? std::size_t{2} << 20 : 100, index); });
    const std::string report = report_of(entries, "success!");
    const auto& [work, package, cwd] = RunFolder(package_of(entries));
    const fs::path log = work.path() / "opens.log";

    const RunResult run = run_tool(cwd, {"../p.Sims3Pack"},
                                   {.refusals = way.refusals, .through = traced(log, "open,openat")});

    EXPECT_EQ(run.out, report);
    Files expected;
    for (const FixtureEntry& entry : entries) {
        expected[entry.name] = entry.bytes;
    }
    EXPECT_TRUE(same_files(read_tree(cwd), expected)) << "other files than the entries";
    EXPECT_EQ(lines_with(log, "O_TMPFILE"), stages_under_temporary_names ? 0U : entries.size());
    EXPECT_EQ(lines_with(log, ".s3unpack-"), entries.size()) << "a temporary name for each entry";
}

constexpr Way unusable_unnamed_files[] = {
    {"unnamed files refused", refuse_unnamed_files},
    {"unnamed files cannot be linked in", refuse_unnamed_links},
};

INSTANTIATE_TEST_SUITE_P(Ways, LinkErrorsUnnamedFilesUnusable, ::testing::ValuesIn(unusable_unnamed_files),
                         NamedByHow());

}  // namespace
}  // namespace s3unpack::testing
