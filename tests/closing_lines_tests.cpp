// The closing lines of a window of the program's own: the counts of new,
// replaced and failed files, each failure and each package that could not be
// unpacked with what to do, each replaced file, each name written more than
// once, and the folder only when a file landed there; and the tally they are
// made from.
#include <gtest/gtest.h>

#include <string>

#include "cli/closing_lines.h"
#include "package/run_tally.h"
#include "usage_text.h"
#include "window_text.h"

namespace s3unpack {
namespace {

// Counts `name` written as new, its key the name itself.
void count_new(RunTally& tally, std::string_view package, std::string_view name) {
    count_written(tally, package, name, std::string(name), false);
}

TEST(ClosingLines, SayWhatTheRunDidAndWhy) {
    struct Row {
        const char* what;
        RunTally tally;
        std::string lines;
    };
    RunTally all_new;
    RunTally mixed;
    RunTally all_replaced;
    RunTally none_written;
    RunTally nothing_to_unpack;
    for (const char* name : {"a.package", "b.package", "c.package"}) {
        count_new(all_new, "Garden.Sims3Pack", name);
    }
    count_new(mixed, "C:\\Downloads\\Garden.Sims3Pack", "a.package");
    count_failed(mixed, "C:\\Downloads\\Garden.Sims3Pack", "b.package", Failure::in_use);
    count_written(mixed, "C:\\Downloads\\Garden.Sims3Pack", "c.package", "c.package", true);
    count_written(all_replaced, "Garden.Sims3Pack", "a.package", "a.package", true);
    count_written(all_replaced, "Chair.Sims3Pack", "b.package", "b.package", true);
    count_failed(none_written, "E:\\Garden.Sims3Pack", "a.package", Failure::not_writable);
    count_failed(none_written, "E:\\Garden.Sims3Pack", "../b.package", Failure::leaves_folder);
    count_failed(none_written, "E:\\Chair.Sims3Pack", "nul.package", Failure::name_not_allowed);
    const std::pair<const char*, PackageProblem> dropped[] = {
        {"C:\\Downloads\\New folder", PackageProblem::folder},
        {"C:\\Downloads\\Locked.Sims3Pack", PackageProblem::unreadable},
        {"E:\\Failing.Sims3Pack", PackageProblem::first_bytes_unread},
        {"C:\\Downloads\\Chair.zip", PackageProblem::zip},
        {"C:\\Downloads\\Sofa.package", PackageProblem::package_file},
        {"C:\\Downloads\\Sofa.png", PackageProblem::picture},
        {"C:\\Downloads\\Half.Sims3Pack", PackageProblem::damaged},
        {"C:\\Downloads\\notes.txt", PackageProblem::not_a_package},
        {"C:\\Downloads\\Broken.Sims3Pack", PackageProblem::cut_short},
        {"C:\\Downloads\\Empty.Sims3Pack", PackageProblem::no_files},
    };
    for (const auto& [path, problem] : dropped) {
        count_problem(nothing_to_unpack, path, problem);
    }
    RunTally nothing_read;
    count_problem(nothing_read, "C:\\Downloads\\Huge.Sims3Pack", PackageProblem::manifest_out_of_memory);
    count_problem(nothing_read, "E:\\Failing list.Sims3Pack", PackageProblem::manifest_unread);
    using namespace testing::window;
    const Row rows[] = {
        {"every file new", all_new, "\ns3unpack 9.9.9\n3 new files written.\nThe files are in C:\\Mods.\n"},
        {"one new, one held open by another program, one replacing an older file", mixed,
         "\ns3unpack 9.9.9\n1 new file written. 1 older file replaced. 1 file failed.\n"
         "Garden.Sims3Pack:\n" +
             entry_line("b.package", in_use) +
             "  c.package: replaced an older file of that name.\n"
             "The files are in C:\\Mods.\n"},
        {"every file replaced an older one", all_replaced,
         "\ns3unpack 9.9.9\n2 older files replaced.\n"
         "Garden.Sims3Pack:\n  a.package: replaced an older file of that name.\n"
         "Chair.Sims3Pack:\n  b.package: replaced an older file of that name.\n"
         "The files are in C:\\Mods.\n"},
        {"every entry failed: no folder named", none_written,
         "\ns3unpack 9.9.9\nNo file was written. 3 files failed.\n"
         "Garden.Sims3Pack:\n" +
             entry_line("a.package", not_writable) + entry_line("../b.package", leaves_folder) +
             "Chair.Sims3Pack:\n" + entry_line("nul.package", name_not_allowed)},
        {"nothing that could be unpacked: each says what to do", nothing_to_unpack,
         "\ns3unpack 9.9.9\nNo file was written.\n" + package_line("New folder", folder) +
             package_line("Locked.Sims3Pack", unreadable) + package_line("Failing.Sims3Pack", disk_unread) +
             package_line("Chair.zip", zip) + package_line("Sofa.package", package_file) +
             package_line("Sofa.png", picture) + package_line("Half.Sims3Pack", damaged) +
             package_line("notes.txt", not_a_package) + package_line("Broken.Sims3Pack", cut_short) +
             package_line("Empty.Sims3Pack", no_files)},
        {"lists of files that could not be read", nothing_read,
         "\ns3unpack 9.9.9\nNo file was written.\n" + package_line("Huge.Sims3Pack", out_of_memory) +
             package_line("Failing list.Sims3Pack", disk_unread)},
        {"nothing at all", RunTally{}, "\ns3unpack 9.9.9\nNo file was written.\n"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(closing_lines(row.tally, "C:\\Mods", "9.9.9"), row.lines) << row.what;
    }
}

// A name and a folder that could forge a line, and a package cut short
// after some of its entries: every name, and the folder's, shows its control
// characters written out (here the C1 controls CSI and NEL, a line separator
// and a right-to-left override in the folder), and each reason stands with
// its package.
TEST(ClosingLines, ShowNamesAsTheReportDoesAndEachReasonWithItsPackage) {
    RunTally tally;
    count_new(tally, "/x/p.Sims3Pack", "ok.package");
    count_failed(tally, "/x/p.Sims3Pack", "a\nThe files are in C:\\", Failure::disk_full);
    count_problem(tally, "/x/p.Sims3Pack", PackageProblem::cut_short);
    count_failed(tally, "q.Sims3Pack", "big.package", Failure::not_in_package);
    count_failed(tally, "q.Sims3Pack", "sub/x.package", Failure::no_folder);
    count_failed(tally, "q.Sims3Pack", "sub", Failure::folder_in_the_way);
    count_failed(tally, "q.Sims3Pack", "q.Sims3Pack", Failure::is_the_package);
    count_failed(tally, "q.Sims3Pack", "c.package", Failure::other);
    count_failed(tally, "q.Sims3Pack", "d.package", Failure::package_unread);
    count_written(tally, "q.Sims3Pack", "\x1b[2J.package", "\x1b[2J.package", true);
    count_written(tally, "q\r.Sims3Pack", "ok.package", "ok.package", true);
    // A colon in a name would read as the end of the name: the name is quoted.
    count_failed(tally, "C:\\Downloads\\Blue: Curtains.Sims3Pack", "Curtains: Blue.package",
                 Failure::name_not_allowed);
    using namespace testing::window;
    EXPECT_EQ(closing_lines(tally, "C:\\Mods\xC2\x9B\xC2\x85\xE2\x80\xA8\xE2\x80\xAE", "1.0"),
              "\ns3unpack 1.0\n1 new file written. 1 older file replaced. 8 files failed.\n" +
                  package_line("p.Sims3Pack", cut_short) +
                  entry_line("\"a\\nThe files are in C:\\\"", disk_full) + "q.Sims3Pack:\n" +
                  entry_line("big.package", not_in_package) + entry_line("sub/x.package", no_folder) +
                  entry_line("sub", folder_in_the_way) + entry_line("q.Sims3Pack", is_the_package) +
                  entry_line("c.package", refused) + entry_line("d.package", package_unread) +
                  "  \\x1b[2J.package: replaced an older file of that name.\n"
                  "\"Blue: Curtains.Sims3Pack\":\n" +
                  entry_line("\"Curtains: Blue.package\"", name_not_allowed) +
                  "ok.package came in p.Sims3Pack and q\\r.Sims3Pack. The file holds the one from q\\r.Sims3Pack, "
                  "and the one from p.Sims3Pack was replaced. To keep that one instead, unpack p.Sims3Pack again "
                  "on its own.\n"
                  "The files are in C:\\Mods\\xc2\\x9b\\xc2\\x85\\xe2\\x80\\xa8\\xe2\\x80\\xae.\n");
}

// Many failures and replacements stay a few lines: a package names its
// first eight of each and counts the rest, and the window names ten
// packages and counts the rest, with what their files came to, and never
// says that the report names what it does not.
TEST(ClosingLines, NameTheFirstOfEachAndCountTheRest) {
    RunTally tally;
    for (int package = 0; package < 13; ++package) {
        const std::string path = std::string("p").append(std::to_string(package)).append(".Sims3Pack");
        for (int entry = 0; entry < (package == 0 ? 20 : 1); ++entry) {
            count_failed(tally, path, std::string("e").append(std::to_string(entry)), Failure::disk_full);
        }
        for (int entry = 0; entry < (package == 0 ? 10 : package == 11 ? 3 : 0); ++entry) {
            const std::string name = path + std::string("/r").append(std::to_string(entry));
            count_written(tally, path, name, name, true);
        }
    }
    count_problem(tally, "p12.Sims3Pack", PackageProblem::cut_short);
    count_problem(tally, "p13.Sims3Pack", PackageProblem::no_files);
    const std::string lines = closing_lines(tally, "C:\\", "1.0");
    using namespace testing::window;
    std::string expected =
        "\ns3unpack 1.0\n13 older files replaced. 32 files failed.\np0.Sims3Pack:\n";
    for (int entry = 0; entry < 8; ++entry) {
        expected += entry_line(std::string("e").append(std::to_string(entry)), disk_full);
    }
    expected += "  and 12 more files that failed.\n";
    for (int entry = 0; entry < 8; ++entry) {
        expected.append("  p0.Sims3Pack/r").append(std::to_string(entry));
        expected.append(": replaced an older file of that name.\n");
    }
    expected += "  and 2 more files that replaced an older file.\n";
    for (int package = 1; package < 10; ++package) {
        expected.append("p").append(std::to_string(package)).append(".Sims3Pack:\n") += entry_line("e0", disk_full);
    }
    expected += "And 4 more packages, in which 3 files failed and 3 files replaced an older file.\n" +
                entry_line("p12.Sims3Pack", cut_short) + entry_line("p13.Sims3Pack", no_files) +
                "The files are in C:\\.\n";
    EXPECT_EQ(lines, expected);
}

// The packages past the tenth are counted in one line that says only what
// came of their files: failures alone, replacements alone, or neither; then
// a line for each kind of problem among them names those packages, the
// first three and the rest counted, and says what to do with them.
TEST(ClosingLines, CountThePackagesPastTheTenthByWhatCameOfThem) {
    using namespace testing::window;
    struct Row {
        const char* what;
        int failed;
        int replaced;
        int empty_packages;
        int pictures;
        std::string lines;
    };
    const Row rows[] = {
        {"failures alone", 2, 0, 0, 0, "And 1 more package, in which 2 files failed.\n"},
        {"a replacement alone", 0, 1, 0, 0, "And 1 more package, in which 1 file replaced an older file.\n"},
        {"one package without files", 0, 0, 1, 0, "And 1 more package.\n" + entry_line("empty0", no_files)},
        {"packages without files", 0, 0, 2, 0, "And 2 more packages.\n" + entry_line("empty0 and empty1", without_files)},
        {"pictures and a replacement", 0, 1, 0, 4,
         "And 5 more packages, in which 1 file replaced an older file.\n" +
             entry_line("thumb0.png, thumb1.png, thumb2.png and 1 more", pictures)},
        {"packages without files and pictures, each kind on its line", 0, 0, 1, 3,
         "And 4 more packages.\n" + entry_line("thumb0.png, thumb1.png and thumb2.png", pictures) +
             entry_line("empty0", no_files)},
    };
    for (const Row& row : rows) {
        RunTally tally;
        for (int package = 0; package < 10; ++package) {
            count_failed(tally, std::string("p").append(std::to_string(package)), "e", Failure::disk_full);
        }
        for (int entry = 0; entry < row.failed; ++entry) {
            count_failed(tally, "extra", std::string("f").append(std::to_string(entry)), Failure::disk_full);
        }
        for (int entry = 0; entry < row.replaced; ++entry) {
            const std::string name = std::string("r").append(std::to_string(entry));
            count_written(tally, "extra", name, name, true);
        }
        for (int package = 0; package < row.empty_packages; ++package) {
            count_problem(tally, std::string("empty").append(std::to_string(package)), PackageProblem::no_files);
        }
        for (int package = 0; package < row.pictures; ++package) {
            count_problem(tally, "C:\\x\\thumb" + std::to_string(package) + ".png", PackageProblem::picture);
        }
        const std::string lines = closing_lines(tally, "C:\\", "1.0");
        const std::size_t at = lines.find("And ");
        ASSERT_NE(at, std::string::npos) << row.what << ": " << lines;
        const std::size_t end = lines.find("The files are in ");
        EXPECT_EQ(lines.substr(at, end == std::string::npos ? std::string::npos : end - at), row.lines) << row.what;
    }
}

// Exactly as many as are named: nothing is left to count.
TEST(ClosingLines, NameEveryFailureWhenTheyAreNoMoreThanAreNamed) {
    RunTally tally;
    for (int package = 0; package < 10; ++package) {
        for (int entry = 0; entry < (package == 0 ? 8 : 1); ++entry) {
            count_failed(tally, std::string("p").append(std::to_string(package)),
                         std::string("e").append(std::to_string(entry)), Failure::disk_full);
        }
    }
    const std::string lines = closing_lines(tally, "C:\\", "1.0");
    EXPECT_EQ(lines.find("more"), std::string::npos) << lines;
    EXPECT_NE(lines.find("p9:\n" + testing::window::entry_line("e0", testing::window::disk_full)), std::string::npos)
        << lines;
    EXPECT_NE(lines.find(testing::window::entry_line("e7", testing::window::disk_full)), std::string::npos) << lines;
}

// A name written again in the run, in the same spelling or in another one
// that the system takes for the same file, is one file: it is counted once,
// as new or as replacing a file older than the run, and named with each of
// its spellings. Written by one package, that package lists it again; by
// several, the window says whose file the folder holds, whose were
// replaced, and how to keep another one. Ten such names are named, the rest
// counted.
TEST(ClosingLines, NameEachNameWrittenMoreThanOnceAndCountItOnce) {
    RunTally tally;
    count_written(tally, "C:\\Downloads\\A.Sims3Pack", "Sofa.package", "SOFA.PACKAGE", true);
    count_new(tally, "C:\\Downloads\\A.Sims3Pack", "a.package");
    count_written(tally, "C:\\Downloads\\B.Sims3Pack", "sofa.PACKAGE", "SOFA.PACKAGE", true);
    count_written(tally, "C:\\Downloads\\B.Sims3Pack", "Sofa.package", "SOFA.PACKAGE", true);
    count_new(tally, "C:\\Downloads\\B.Sims3Pack", "a.package");
    count_new(tally, "C:\\Downloads\\C.Sims3Pack", "a.package");
    count_new(tally, "C:\\Downloads\\B.Sims3Pack", "b.package");
    count_new(tally, "C:\\Downloads\\B.Sims3Pack", "b.package");
    EXPECT_EQ(closing_lines(tally, "C:\\Mods", "1.0"),
              "\ns3unpack 1.0\n2 new files written. 1 older file replaced.\n"
              "A.Sims3Pack:\n  Sofa.package: replaced an older file of that name.\n"
              "Sofa.package (also spelt sofa.PACKAGE, which names the same file) came in A.Sims3Pack and "
              "B.Sims3Pack. The file holds the one from B.Sims3Pack, and the one from A.Sims3Pack was replaced. To "
              "keep that one instead, unpack A.Sims3Pack again on its own.\n"
              "a.package came in A.Sims3Pack, B.Sims3Pack and C.Sims3Pack. The file holds the one from "
              "C.Sims3Pack, and the ones from A.Sims3Pack and B.Sims3Pack were replaced. To keep another one "
              "instead, unpack its package again on its own.\n"
              "b.package is listed 2 times in B.Sims3Pack: the file holds the last one.\n"
              "The files are in C:\\Mods.\n");

    RunTally twice;
    for (int round = 0; round < 2; ++round) {
        for (int name = 0; name < 12; ++name) {
            count_new(twice, "p.Sims3Pack", std::string("n").append(std::to_string(name)));
        }
    }
    std::string expected = "\ns3unpack 1.0\n12 new files written.\n";
    for (int name = 0; name < 10; ++name) {
        expected.append("n").append(std::to_string(name));
        expected.append(" is listed 2 times in p.Sims3Pack: the file holds the last one.\n");
    }
    expected += "And 2 more names were written more than once.\nThe files are in C:\\.\n";
    EXPECT_EQ(closing_lines(twice, "C:\\", "1.0"), expected);

    // As many as are named: nothing is left to count.
    RunTally ten_twice;
    for (int round = 0; round < 2; ++round) {
        for (int name = 0; name < 10; ++name) {
            count_new(ten_twice, "p.Sims3Pack", std::string("n").append(std::to_string(name)));
        }
    }
    EXPECT_EQ(closing_lines(ten_twice, "C:\\", "1.0").find("And "), std::string::npos);
}

TEST(ClosingLines, AfterTheUsageLineSayWhereTheFilesLandAndHowToSendThemToTheGame) {
    EXPECT_EQ(usage_lines("2.3.4"), "\ns3unpack 2.3.4\n" + std::string(testing::how_to_use));
}

}  // namespace
}  // namespace s3unpack
