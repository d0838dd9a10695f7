// What a run counts for the window of the program's own, as the packages
// are unpacked: each file new or replacing an older one, each failure, each
// name written again, and what each package that could not be unpacked is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "package/extract_package.h"
#include "package/file_kind.h"
#include "package_builder.h"

namespace s3unpack {
namespace {

namespace fs = std::filesystem;

// One RunState goes through seven paths in one folder, so the totals add up over the run while
// each entry in packages tells of a single path. The paths are relative and the files land in the
// current directory, which is why the test moves into its own folder first.
TEST(RunTally, CountsWhatEachPackageOfARunDid) {
    std::string pattern = (fs::temp_directory_path() / "s3unpack-tally-XXXXXX").string();
    // mkdtemp writes the name it chose over the Xs, so pattern has to be a writable string and is
    // read as the folder only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    // The current directory belongs to the whole process, so it is kept here to be put back for
    // the tests that follow.
    const fs::path before = fs::current_path();
    using testing::packaged_file;
    // One package with three outcomes: a.package is new, ../x.package would land outside the
    // folder and is refused, and b.package meets the older file written next.
    testing::write_file(folder / "good.Sims3Pack", testing::package_of({{"a.package", "a"}, {"../x.package", "x"},
                                                                       {"b.package", "b"}}));
    testing::write_file(folder / "b.package", "older");
    // The same file again, by another spelling of its name.
    testing::write_file(folder / "again.Sims3Pack", testing::package_of({{"./a.package", "A"}}));
    testing::write_file(folder / "Chair.Sims3Pack", "PK\x03\x04 a .zip under another name");
    // The magic is right, but the manifest's length is negative.
    testing::write_file(folder / "no manifest.Sims3Pack", testing::package_header(-1) + "<Sims3Package/>");
    fs::create_directory(folder / "a folder");
    // The manifest describes c.package in full, then ends inside a second PackagedFile with no
    // closing tag. c.package is still unpacked and counted as added, while the package itself is
    // reported as cut_short.
    testing::write_file(folder / "cut.Sims3Pack",
                        testing::package_bytes(testing::manifest_of(packaged_file("c.package", "0", "1") +
                                                                    "<PackagedFile><Name>d.package</Name>"),
                                               "c"));
    testing::write_file(folder / "empty.Sims3Pack", testing::package_bytes(testing::manifest_of(""), ""));

    RunState run;
    run.tally.emplace();
    fs::current_path(folder);
    // The order matters: again.Sims3Pack must follow good.Sims3Pack for its ./a.package to be a
    // second write, and the indexes into packages below follow this list.
    for (const char* path : {"good.Sims3Pack", "again.Sims3Pack", "Chair.Sims3Pack", "no manifest.Sims3Pack",
                             "a folder", "cut.Sims3Pack", "empty.Sims3Pack"}) {
        extract_package(path, run);
    }
    std::fflush(stdout);
    // Leaving and removing the folder comes before the checks, because a failed ASSERT returns at
    // once and would skip it. The checks need nothing but the tally.
    fs::current_path(before);
    fs::remove_all(folder);

    EXPECT_EQ(run.tally->added, 2U);  // a.package and c.package
    // Only b.package, which was there before the run. The second write of a.package is counted
    // neither here nor in added, but in written_again.
    EXPECT_EQ(run.tally->replaced, 1U);
    // Counts files, not packages: ../x.package is the one failure, and the five packages with a
    // problem add nothing.
    EXPECT_EQ(run.tally->failed, 1U);
    // Seven paths give six entries, since again.Sims3Pack had no problem, failure or replacement
    // to tell of. The check is an ASSERT because the code below indexes up to packages[5].
    ASSERT_EQ(run.tally->packages.size(), 6U);
    const PackageTally& good = run.tally->packages[0];
    EXPECT_EQ(good.path, "good.Sims3Pack");
    // A refused file is no problem of the package: good.Sims3Pack has one failure and still counts
    // as readable.
    EXPECT_EQ(good.problem, PackageProblem::none);
    EXPECT_EQ(good.failed, 1U);
    ASSERT_EQ(good.failures.size(), 1U);
    EXPECT_EQ(good.failures[0].name, "../x.package");
    EXPECT_EQ(good.failures[0].failure, Failure::leaves_folder);
    EXPECT_EQ(good.replaced, 1U);
    EXPECT_EQ(good.replacements, std::vector<std::string>{"b.package"});
    const std::pair<const char*, PackageProblem> problems[] = {
        {"Chair.Sims3Pack", PackageProblem::zip},  {"no manifest.Sims3Pack", PackageProblem::damaged},
        {"a folder", PackageProblem::folder},      {"cut.Sims3Pack", PackageProblem::cut_short},
        {"empty.Sims3Pack", PackageProblem::no_files},
    };
    // packages[0] is good.Sims3Pack, so row i is compared with entry i + 1: row 0,
    // Chair.Sims3Pack, with packages[1], and row 4 with packages[5].
    for (std::size_t i = 0; i < std::size(problems); ++i) {
        EXPECT_EQ(run.tally->packages[i + 1].path, problems[i].first);
        EXPECT_EQ(run.tally->packages[i + 1].problem, problems[i].second) << problems[i].first;
    }
    // This is cut.Sims3Pack; the unfinished d.package is not counted as a failed file.
    EXPECT_EQ(run.tally->packages[4].failed, 0U);
    ASSERT_EQ(run.tally->written_again.size(), 1U);
    const WrittenAgain& again = run.tally->written_again[0];
    EXPECT_EQ(again.spellings, (std::vector<std::string>{"a.package", "./a.package"}));
    EXPECT_EQ(again.packages, (std::vector<std::string>{"good.Sims3Pack", "again.Sims3Pack"}));
    // The first write counts too, so one repeat makes two.
    EXPECT_EQ(again.times, 2U);
    EXPECT_EQ(again.last_package, "again.Sims3Pack");
}

// What a file that is not a package is: its first bytes tell first, the
// ending of its name when they say nothing known.
TEST(KindOfOtherFile, TellsByTheFirstBytesThenByTheName) {
    struct Row {
        std::string_view head;
        std::string_view path;
        PackageProblem kind;
        const char* why;
    };
    using namespace std::string_view_literals;
    // The sv suffix keeps the bytes after a zero: "\x07\0\0\0"sv is four bytes long, where a plain
    // literal would become a view of one. Several rows pair known first bytes with a misleading
    // name, to show that the bytes win; the endings in mixed case show that case does not matter.
    const Row rows[] = {
        {"PK\x03\x04\x14\0\0\0"sv, "x.Sims3Pack", PackageProblem::zip, "a zip, whatever its name"},
        {"PK\x05\x06"sv, "x", PackageProblem::zip, "an empty zip"},
        {"PK\x07\x08"sv, "x", PackageProblem::zip, "a zip split in parts"},
        {"DBPF\x02\0\0\0"sv, "C:\\Downloads\\x.Sims3Pack", PackageProblem::package_file, "a .package"},
        {"\x89PNG\r\n\x1a\n\0\0"sv, "x", PackageProblem::picture, "a PNG picture"},
        {"\xFF\xD8\xFF\xE0"sv, "x", PackageProblem::picture, "a JPEG picture"},
        {"\x07\0\0\0TS3Pack\x01\0\xFF\xFF\xFF\xFF"sv, "x", PackageProblem::damaged, "the magic, a negative length"},
        {"\x07\0\0\0TS3P"sv, "x", PackageProblem::damaged, "cut short inside the magic"},
        {"\x07\0\0\0ts3pack\x01\0"sv, "x", PackageProblem::not_a_package, "the magic in other letter case"},
        {"", "C:\\Downloads\\Half.SIMS3PACK", PackageProblem::damaged, "empty, and named a Sims3Pack"},
        {"PK", "x.ZIP", PackageProblem::zip, "cut short, named a zip"},
        {"???", "x.Package", PackageProblem::package_file, "named a .package"},
        {"???", "x.png", PackageProblem::picture, "named a PNG"},
        {"???", "x.JPG", PackageProblem::picture, "named a JPEG"},
        {"???", "x.jpeg", PackageProblem::picture, "named a JPEG, long ending"},
        {"hello", "notes.txt", PackageProblem::not_a_package, "nothing known"},
        {"hello", "zip", PackageProblem::not_a_package, "an ending needs its dot"},
        {"???", ".zip", PackageProblem::zip, "a name that is its ending alone"},
        {"\x07\0\0\0"sv, "x", PackageProblem::not_a_package, "four bytes: nothing of the magic to see"},
    };
    for (const Row& row : rows) {
        // All rows share one test, so the check is an EXPECT, which lets later rows run, and
        // prints why to tell which row failed.
        EXPECT_EQ(kind_of_other_file(row.head, row.path), row.kind) << row.why;
    }
}

}  // namespace
}  // namespace s3unpack
