// What a run counts for the window of the program's own: every file written
// and failed, and each package's problem, as the packages are unpacked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "package/extract_package.h"
#include "package_builder.h"

namespace s3unpack {
namespace {

namespace fs = std::filesystem;

TEST(RunTally, CountsWhatEachPackageOfARunDid) {
    std::string pattern = (fs::temp_directory_path() / "s3unpack-tally-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const fs::path before = fs::current_path();
    using testing::packaged_file;
    testing::write_file(folder / "good.Sims3Pack", testing::package_of({{"a.package", "a"}, {"../x.package", "x"},
                                                                       {"b.package", "b"}}));
    testing::write_file(folder / "notes.zip", "PK not a package");
    // The magic is right, but the manifest's length is negative.
    testing::write_file(folder / "no manifest.Sims3Pack", testing::package_header(-1) + "<Sims3Package/>");
    fs::create_directory(folder / "a folder");
    testing::write_file(folder / "cut.Sims3Pack",
                        testing::package_bytes(testing::manifest_of(packaged_file("c.package", "0", "1") +
                                                                    "<PackagedFile><Name>d.package</Name>"),
                                               "c"));

    RunState run;
    fs::current_path(folder);
    for (const char* path : {"good.Sims3Pack", "notes.zip", "no manifest.Sims3Pack", "a folder", "cut.Sims3Pack"}) {
        extract_package(path, run);
    }
    std::fflush(stdout);
    fs::current_path(before);
    fs::remove_all(folder);

    EXPECT_EQ(run.tally.written, 3U);
    EXPECT_EQ(run.tally.failed, 1U);
    ASSERT_EQ(run.tally.troubled.size(), 5U);
    const PackageTally& good = run.tally.troubled[0];
    EXPECT_EQ(good.path, "good.Sims3Pack");
    EXPECT_EQ(good.problem, PackageProblem::none);
    EXPECT_EQ(good.failed, 1U);
    ASSERT_EQ(good.failures.size(), 1U);
    EXPECT_EQ(good.failures[0].name, "../x.package");
    EXPECT_EQ(good.failures[0].failure, Failure::leaves_folder);
    EXPECT_EQ(run.tally.troubled[1].path, "notes.zip");
    EXPECT_EQ(run.tally.troubled[1].problem, PackageProblem::not_a_package);
    EXPECT_EQ(run.tally.troubled[2].path, "no manifest.Sims3Pack");
    EXPECT_EQ(run.tally.troubled[2].problem, PackageProblem::not_a_package);
    EXPECT_EQ(run.tally.troubled[3].path, "a folder");
    EXPECT_EQ(run.tally.troubled[3].problem, PackageProblem::unreadable);
    EXPECT_EQ(run.tally.troubled[4].path, "cut.Sims3Pack");
    EXPECT_EQ(run.tally.troubled[4].problem, PackageProblem::cut_short);
    EXPECT_EQ(run.tally.troubled[4].failed, 0U);
}

}  // namespace
}  // namespace s3unpack
