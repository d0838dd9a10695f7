// Lengths that lie about memory, and entries larger than the memory the tool
// may use.
#include <gtest/gtest.h>

#include <string>

#include "package_builder.h"
#include "rows.h"
#include "skips.h"
#include "tool_runner.h"

namespace s3unpack::testing {
namespace {

using s3unpack::testing::operator<<;

#ifndef S3UNPACK_SANITIZED
// A package whose length lies: what it holds, and what the tool reports.
struct LyingLength {
    const char* how;
    std::string bytes;
    const char* report;
};

class MemoryLyingLengths : public ::testing::TestWithParam<LyingLength> {};

// A few bytes that claim 2 GB: the tool must not reserve what the file lacks.
// Linux only: measures the peak memory of a Linux child
TEST_P_ONLY_WHERE(MemoryLyingLengths, LyingLengthsCostOnlyWhatTheFileHolds, target_is_linux) {
    const LyingLength& row = GetParam();
    const WorkDir work;
    write_file(work.path() / "p.Sims3Pack", row.bytes);

    const RunResult run = run_tool(work.path(), {"p.Sims3Pack"}, {.peak_launcher = S3UNPACK_PEAK_LAUNCHER});

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, row.report);
    EXPECT_GT(run.peak_rss_kib, 0) << "no peak was measured";
    EXPECT_LT(run.peak_rss_kib, 8 * 1024);
}

const LyingLength lying_lengths[] = {
    {"the manifest's length", package_header(2'000'000'000) + packaged_file("a.package", "0", "4"),
     "Extracting a.package...FAIL!\n"},
    {"an entry's length", package_bytes(packaged_file("b.package", "0", "2000000000"), "tiny"),
     "Extracting b.package...FAIL!\n"},
};

INSTANTIATE_TEST_SUITE_P(Rows, MemoryLyingLengths, ::testing::ValuesIn(lying_lengths), NamedByHow());

// An entry larger than the memory the tool may use comes out whole, as the
// copy needs no block of the entry's size; a manifest that large is refused
// with its line, and the run goes on instead of aborting.
// Linux only: limits the address space of a Linux child
TEST_ONLY_WHERE(Memory, EntriesLargerThanTheMemoryAtHandAreCopiedWhole, target_is_linux) {
    const WorkDir work;
    const std::string big = random_bytes(96 << 20, 7);
    write_file(work.path() / "p.Sims3Pack", package_of({{"big.package", big}, {"small.package", "ok"}}));
    write_file(work.path() / "m.Sims3Pack", package_bytes(packaged_file("a.package", "0", "1") + big, "d"));

    const RunResult run = run_tool(work.path(), {"p.Sims3Pack", "m.Sims3Pack"}, {.max_memory = 64ul << 20});

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out,
              "Extracting big.package...success!\nExtracting small.package...success!\n"
              "m.Sims3Pack: Not a Sims3Pack?\n");
    EXPECT_TRUE(read_file(work.path() / "big.package") == big) << "the large entry's bytes differ";
}
#endif

}  // namespace
}  // namespace s3unpack::testing
