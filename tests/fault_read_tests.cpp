// Reads of the package that fail, as on a failing disk: the report says what
// it says of any package or entry that could not be taken, the folder keeps
// its files, nothing is left half-written, and the next entry is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folder_checks.h"
#include "package_builder.h"
#include "skips.h"
#include "tool_runner.h"
#include "tracing.h"

namespace s3unpack::testing {
namespace {

namespace fs = std::filesystem;

// Linux only: injects faults into Linux system calls
TEST_ONLY_WHERE(FailedReads, EachReadThatFailsLeavesTheFolderAsItWas, target_is_linux) {
    SKIP_IF(needs(!strace_path().empty(), "strace to fail a read of the package"));
    // The package is read in order: its first bytes, its list of files, then
    // each entry's bytes a mebibyte at a time.
    struct Row {
        const char* what;
        long read;  // which read of the package fails
        std::string report;
    };
    const std::string entries_then_next = "Extracting large.package...FAIL!\nExtracting next.package...success!\n";
    const Row rows[] = {
        {"its first bytes", 1, "Couldn't stat ../p.Sims3Pack\n"},
        {"its list of files", 2, ""},
        {"the first piece of an entry", 3, entries_then_next},
        {"a piece in the middle of an entry", 4, entries_then_next},
        {"the last piece of an entry", 5, entries_then_next},
    };
    const std::string large = random_bytes((std::size_t{5} << 20) / 2, 11);  // read in three pieces
    const WorkDir work;
    const fs::path package = work.path() / "p.Sims3Pack";
    write_file(package, package_of({{"large.package", large}, {"next.package", "next"}}));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path cwd = fresh_folder(work.path() / "cwd", {{"large.package", "old bytes"}});

        const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, {.through = failing_read(package, "EIO", row.read)});

        EXPECT_EQ(run.exit_status, 0) << "ended by signal " << run.signal;
        EXPECT_EQ(run.out, row.report);
        Files wanted = {{"large.package", "old bytes"}};
        if (row.report == entries_then_next) {
            wanted.emplace("next.package", "next");
        }
        EXPECT_TRUE(same_files(read_tree(cwd), wanted));
    }
}

}  // namespace
}  // namespace s3unpack::testing
