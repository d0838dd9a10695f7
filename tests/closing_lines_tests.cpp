// The closing lines of a window of the program's own: the counts, each
// failure with its reason in the player's words, and the folder only when a
// file landed there; and the tally they are made from.
#include <gtest/gtest.h>

#include <string>

#include "cli/closing_lines.h"
#include "package/run_tally.h"

namespace s3unpack {
namespace {

TEST(ClosingLines, SayWhatTheRunDidAndWhy) {
    struct Row {
        const char* what;
        RunTally tally;
        std::string lines;
    };
    RunTally all_written;
    RunTally one_failed;
    RunTally none_written;
    RunTally nothing_to_unpack;
    for (int i = 0; i < 3; ++i) {
        count_written(all_written);
    }
    count_written(one_failed);
    count_failed(one_failed, "C:\\Downloads\\Garden.Sims3Pack", "b.package", Failure::in_use);
    count_written(one_failed);
    count_failed(none_written, "E:\\Garden.Sims3Pack", "a.package", Failure::not_writable);
    count_failed(none_written, "E:\\Garden.Sims3Pack", "../b.package", Failure::leaves_folder);
    count_failed(none_written, "E:\\Chair.Sims3Pack", "nul.package", Failure::name_not_allowed);
    count_problem(nothing_to_unpack, "C:\\Downloads\\Chair.zip", PackageProblem::not_a_package);
    count_problem(nothing_to_unpack, "C:\\Downloads\\New folder", PackageProblem::unreadable);
    const Row rows[] = {
        {"every file written", all_written, "\ns3unpack 9.9.9\n3 files written.\nThe files are in C:\\Mods.\n"},
        {"two written, one held open by another program", one_failed,
         "\ns3unpack 9.9.9\n2 files written. 1 file failed.\n"
         "Garden.Sims3Pack:\n"
         "  b.package: another program has the file open: close the game or its launcher, then drop the package "
         "again.\n"
         "The files are in C:\\Mods.\n"},
        {"every entry failed: no folder named", none_written,
         "\ns3unpack 9.9.9\nNo file was written. 3 files failed.\n"
         "Garden.Sims3Pack:\n"
         "  a.package: the file or its folder is read-only, or not yours.\n"
         "  ../b.package: its name would put it outside the folder.\n"
         "Chair.Sims3Pack:\n"
         "  nul.package: Windows does not allow that name for a file.\n"},
        {"a .zip and a folder dropped", nothing_to_unpack,
         "\ns3unpack 9.9.9\nNo file was written.\n"
         "Chair.zip: it is not a Sims3Pack, or it is cut short.\n"
         "New folder: it could not be opened or read.\n"},
        {"nothing at all", RunTally{}, "\ns3unpack 9.9.9\nNo file was written.\n"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(closing_lines(row.tally, "C:\\Mods", "9.9.9"), row.lines) << row.what;
    }
}

// A name that could forge a line, and a package cut short after some of its
// entries: every name shows its control bytes written out, and each reason
// stands with its package.
TEST(ClosingLines, ShowNamesAsTheReportDoesAndEachReasonWithItsPackage) {
    RunTally tally;
    count_written(tally);
    count_failed(tally, "/x/p.Sims3Pack", "a\nThe files are in C:\\", Failure::disk_full);
    count_problem(tally, "/x/p.Sims3Pack", PackageProblem::cut_short);
    count_failed(tally, "q.Sims3Pack", "big.package", Failure::not_in_package);
    count_failed(tally, "q.Sims3Pack", "sub/x.package", Failure::no_folder);
    count_failed(tally, "q.Sims3Pack", "sub", Failure::folder_in_the_way);
    count_failed(tally, "q.Sims3Pack", "q.Sims3Pack", Failure::is_the_package);
    count_failed(tally, "q.Sims3Pack", "c.package", Failure::other);
    EXPECT_EQ(closing_lines(tally, "/x", "1.0"),
              "\ns3unpack 1.0\n1 file written. 6 files failed.\n"
              "p.Sims3Pack: its list of files breaks off, so the files after the break are missing.\n"
              "  a\\nThe files are in C:\\: the disk is full.\n"
              "q.Sims3Pack:\n"
              "  big.package: the package is cut short or damaged there.\n"
              "  sub/x.package: a folder in its name is missing, or is a file.\n"
              "  sub: a folder has that name.\n"
              "  q.Sims3Pack: that name is the package itself.\n"
              "  c.package: Windows refused to write it.\n"
              "The files are in /x.\n");
}

// Many failures stay a few lines: a package names its first failures and
// counts the rest, and the window names ten packages and counts the rest.
TEST(ClosingLines, NameTheFirstFailuresAndCountTheRest) {
    RunTally tally;
    for (int package = 0; package < 12; ++package) {
        for (int entry = 0; entry < (package == 0 ? 20 : 1); ++entry) {
            count_failed(tally, std::string("p").append(std::to_string(package)).append(".Sims3Pack"),
                         std::string("e").append(std::to_string(entry)),
                         Failure::disk_full);
        }
    }
    const std::string lines = closing_lines(tally, "C:\\", "1.0");
    std::string expected = "\ns3unpack 1.0\nNo file was written. 31 files failed.\np0.Sims3Pack:\n";
    for (int entry = 0; entry < 8; ++entry) {
        expected.append("  e").append(std::to_string(entry)).append(": the disk is full.\n");
    }
    expected += "  and 12 more files that failed.\n";
    for (int package = 1; package < 10; ++package) {
        expected.append("p").append(std::to_string(package)).append(".Sims3Pack:\n  e0: the disk is full.\n");
    }
    expected += "And 2 more packages with a failure: the report above names them.\n";
    EXPECT_EQ(lines, expected);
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
    EXPECT_NE(lines.find("p9:\n  e0: the disk is full.\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("  e7: the disk is full.\n"), std::string::npos) << lines;
}

TEST(ClosingLines, AfterTheUsageLineSayHowToUseTheProgram) {
    EXPECT_EQ(usage_lines("2.3.4"),
              "\ns3unpack 2.3.4\nDrop one or more .Sims3Pack files onto s3unpack.exe, or run it in a terminal.\n");
}

}  // namespace
}  // namespace s3unpack
