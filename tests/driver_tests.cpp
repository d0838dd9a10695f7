// The driver against a fake package file and a fake writer: what it decides
// became of each package and entry, and that the report and the window's
// tally both tell that one outcome, a failed read of the package apart from
// a package cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "package/copy_range.h"
#include "package/extract_package.h"
#include "package/platform/letter_case.h"
#include "package/platform/output_disk.h"
#include "package/platform/package_file.h"
#include "package/platform/report.h"
#include "package_builder.h"

namespace s3unpack::disk {

// Runs the driver on a package held in memory by defining here the functions it calls to open and
// read the package, report, and write files. Bytes go from package_state through read_some_at into
// copy_range, on to write_staged, and land in `written` once an entry is whole, while report text
// gathers in `reported`. These globals outlive a test, so package_state must be set and the other
// two cleared before extract_package runs. Most checks come from the table in cases(), run once
// with a tally and once without.
struct StagedFile {
    std::string bytes;
};

}  // namespace s3unpack::disk

namespace s3unpack::testing {
namespace {

// The package as the fake file system holds it.
struct FakePackage {
    OpenFailure open_failure = OpenFailure::none;
    std::string bytes;
    // A size larger than `bytes` makes a package that shrank after it was opened: reads past the
    // real end then find nothing, though the measured size promised more.
    std::optional<std::uint64_t> claimed_size;        // the size it was measured at, when not its bytes'
    std::optional<std::uint64_t> unreadable_from;     // reads of this byte or after it fail
};

FakePackage package_state;
std::string reported;                        // everything reported, in order
std::map<std::string, std::string> written;  // the files the fake writer made

}  // namespace
}  // namespace s3unpack::testing

namespace s3unpack {

using testing::package_state;

// Holds nothing, since the reads go to package_state; the handle only has to be non-null for an
// opened package.
struct PackageFile {};

void end_record(PackageFile* file) noexcept { delete file; }

OpenedFile open_package_file(const char*) {
    if (package_state.open_failure != OpenFailure::none) {
        return {nullptr, {}, package_state.open_failure};
    }
    const std::uint64_t size = package_state.claimed_size.value_or(package_state.bytes.size());
    return {PackageFileHandle(new PackageFile), {{size, {1, 1}}, std::nullopt}};
}

ReadBytes read_some_at(PackageFile&, std::uint64_t position, char* into, std::size_t size) {
    // The end of the requested range decides, so a read that crosses the limit fails whole, even
    // if its first bytes lie before it. With a limit of 20, a read of bytes 0 to 19 succeeds and
    // one of bytes 0 to 20 fails. A limit of 0 fails any read of at least one byte.
    if (package_state.unreadable_from && position + size > *package_state.unreadable_from) {
        return {0, Failure::package_unread};
    }
    // Past the end the result is empty, not package_unread, which keeps a package cut short apart
    // from a failed read. Returning here also keeps the unsigned subtraction below from wrapping
    // round.
    if (position >= package_state.bytes.size()) {
        return {};
    }
    const std::size_t count = std::min<std::size_t>(size, package_state.bytes.size() - position);
    std::memcpy(into, package_state.bytes.data() + position, count);
    return {count, Failure::none};
}

bool holds_the_package(PackageFile&, PackageFile&, std::uint64_t) { return false; }

// Appending lets a test compare the whole report, however many calls it came in.
void report(std::string_view text) { testing::reported.append(text); }

void flush_report() {}

// Names keep their case, so two spellings that differ only in case count as two files in these
// tests.
std::string in_one_case(std::string_view name) { return std::string(name); }

namespace disk {

// Takes all the bytes it is given, so a copy in these tests can fail only on the reading side.
Written write_staged(StagedFile& staged, const char* bytes, std::size_t size) {
    staged.bytes.append(bytes, size);
    return {size, Failure::none};
}

}  // namespace disk

// The writer: the real copy into a file that the fake folder takes whole, a
// name written before counting as replaced.
Placed put_output_file(std::string_view name, const SourceRange& source, OutputRun& run) {
    disk::StagedFile staged;
    // A failed copy returns before `written` is touched, so a failed entry leaves no file and does
    // not make a later one of its name count as replaced.
    if (const Failure failure = copy_range(source, staged, run.watch); failure != Failure::none) {
        return {failure};
    }
    // Must be asked before the assignment below, which inserts the name and would make every file
    // look replaced.
    const bool replaced = testing::written.contains(std::string(name));
    testing::written[std::string(name)] = staged.bytes;
    return {Failure::none, replaced};
}

}  // namespace s3unpack

namespace s3unpack::testing {
namespace {

// The data is the last 4 + 6 = 10 bytes, the number data_of_two_entries takes off the size; change
// the contents here and that number must follow.
const std::string two_entries = package_of({{"a.package", "AAAA"}, {"b.package", "BBBBBB"}});

// Where the data of two_entries begins: after the header and the manifest.
std::uint64_t data_of_two_entries() { return two_entries.size() - 10; }

struct Case {
    const char* what;
    FakePackage package;
    std::string report;  // the report, after "Extracting " lines' names are filled in
    PackageProblem problem;
    std::vector<FailedEntry> failures;
    std::size_t added;
};

// A package held whole, cut short to `kept` bytes after it was measured,
// or failing reads from `unreadable_from` on.
FakePackage held(std::string bytes, std::optional<std::uint64_t> unreadable_from = {}) {
    FakePackage package;
    package.bytes = std::move(bytes);
    package.unreadable_from = unreadable_from;
    return package;
}

FakePackage not_opened(OpenFailure failure) {
    FakePackage package;
    package.open_failure = failure;
    return package;
}

FakePackage cut_short_to(std::string bytes, std::size_t kept) {
    // The full size is recorded before the bytes are trimmed; the other way round, the claimed and
    // the real size would agree and nothing would look cut short.
    FakePackage package = held(std::move(bytes));
    package.claimed_size = package.bytes.size();
    package.bytes.resize(kept);
    return package;
}

std::vector<Case> cases() {
    const std::uint64_t data = data_of_two_entries();
    const std::string both_written = "Extracting a.package...success!\nExtracting b.package...success!\n";
    const std::string second_failed = "Extracting a.package...success!\nExtracting b.package...FAIL!\n";
    std::vector<Case> rows;
    rows.push_back({"unpacked whole", held(two_entries), both_written, PackageProblem::none, {}, 2});
    // This row and the next two share one report line, so only the problem in the tally tells them
    // apart.
    rows.push_back({"a folder", not_opened(OpenFailure::folder), "Couldn't stat P.Sims3Pack\n",
                    PackageProblem::folder, {}, 0});
    rows.push_back({"cannot be opened", not_opened(OpenFailure::unreadable), "Couldn't stat P.Sims3Pack\n",
                    PackageProblem::unreadable, {}, 0});
    rows.push_back({"its first bytes cannot be read", held(two_entries, 0), "Couldn't stat P.Sims3Pack\n",
                    PackageProblem::first_bytes_unread, {}, 0});
    // The reads that recognise the package fit in the first 20 bytes, and reading the manifest
    // goes beyond them.
    rows.push_back({"its list of files cannot be read", held(two_entries, 20), "", PackageProblem::manifest_unread,
                    {}, 0});
    rows.push_back({"not a package", held("PK\x03\x04 an archive"), "P.Sims3Pack: Not a Sims3Pack?\n",
                    PackageProblem::zip, {}, 0});
    // a.package takes data to data + 3 and is read whole; b.package takes data + 4 to data + 9, so
    // its read crosses the limit at data + 5 and fails.
    rows.push_back({"an entry's bytes cannot be read", held(two_entries, data + 5), second_failed,
                    PackageProblem::none, {{"b.package", Failure::package_unread}}, 1});
    // Three of b.package's six bytes are left. The report equals the row above, but the reason is
    // not_in_package, as no read failed.
    rows.push_back({"cut short after it was measured", cut_short_to(two_entries, two_entries.size() - 3),
                    second_failed, PackageProblem::none, {{"b.package", Failure::not_in_package}}, 1});
    // The second entry stops inside its name; the first is complete and stays written and counted.
    rows.push_back({"its list of files breaks off",
                    held(package_bytes("<a><PackagedFile><Name>x</Name><Offset>0</Offset><Length>1</Length>"
                                       "</PackagedFile><PackagedFile><Name>y",
                                       "X")),
                    "Extracting x...success!\nNonterminating File Package!\n", PackageProblem::cut_short, {}, 1});
    rows.push_back({"no files", held(package_bytes("<a></a>", "")), "", PackageProblem::no_files, {}, 0});
    return rows;
}

void PrintTo(const Case& row, std::ostream* out) { *out << row.what; }

class Driver : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        reported.clear();
        written.clear();
        package_state = GetParam().package;
    }
};

TEST_P(Driver, ReportAndTallyTellOneOutcome) {
    const Case& expected = GetParam();
    RunState run;
    run.tally.emplace();
    extract_package("P.Sims3Pack", run);
    EXPECT_EQ(reported, expected.report);
    const RunTally& tally = *run.tally;
    EXPECT_EQ(tally.added, expected.added);
    EXPECT_EQ(tally.failed, expected.failures.size());
    // A package enters the tally's list only for a problem or a failed entry, so the one unpacked
    // whole leaves the list empty.
    const bool named = expected.problem != PackageProblem::none || !expected.failures.empty();
    ASSERT_EQ(tally.packages.size(), named ? 1u : 0u);
    if (named) {
        EXPECT_EQ(tally.packages[0].path, "P.Sims3Pack");
        EXPECT_EQ(tally.packages[0].problem, expected.problem);
        ASSERT_EQ(tally.packages[0].failures.size(), expected.failures.size());
        for (std::size_t i = 0; i < expected.failures.size(); ++i) {
            EXPECT_EQ(tally.packages[0].failures[i].name, expected.failures[i].name);
            EXPECT_EQ(tally.packages[0].failures[i].failure, expected.failures[i].failure);
        }
    }
}

TEST_P(Driver, WithoutAWindowTheReportIsTheSameAndNothingIsCounted) {
    RunState run;
    extract_package("P.Sims3Pack", run);
    EXPECT_EQ(reported, GetParam().report);
    EXPECT_FALSE(run.tally.has_value());
}

INSTANTIATE_TEST_SUITE_P(Packages, Driver, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Test names may hold only letters, digits and underscores, so a new
                             // row's `what` must be unique and use no punctuation but spaces and
                             // apostrophes, or be given another replacement here.
                             std::string name = info.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             std::replace(name.begin(), name.end(), '\'', '_');
                             return name;
                         });

// The second write finds the name in `written` and comes back as replaced, yet `added` stays 1,
// because the file it replaced came from the same run.
TEST(Driver, ANameWrittenAgainIsCountedOnceAsAFile) {
    package_state = held(package_of({{"a.package", "1"}, {"a.package", "2"}}));
    reported.clear();
    written.clear();
    RunState run;
    run.tally.emplace();
    extract_package("P.Sims3Pack", run);
    EXPECT_EQ(run.tally->added, 1u);
    ASSERT_EQ(run.tally->written_again.size(), 1u);
    EXPECT_EQ(run.tally->written_again[0].times, 2u);
    EXPECT_EQ(written["a.package"], "2");
}

// What a copy told its watch.
struct Recorder final : CopyWatch {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
    void copied(std::uint64_t done, std::uint64_t length) override { told.emplace_back(done, length); }
};

// A copy tells its watch where it starts, after each piece of the one
// buffer, and when it is whole.
TEST(Driver, ACopyTellsItsWatchHowFarItHasGot) {
    // Two and a half buffers, so that the last piece is a partial one and must be told as
    // `length`, not as three buffers.
    const std::uint64_t length = copy_buffer_size * 2 + copy_buffer_size / 2;
    package_state = held(package_of({{"big.package", std::string(length, 'b')}, {"small.package", "s"}}));
    reported.clear();
    written.clear();
    Recorder recorder;
    RunState run;
    // The run holds a plain pointer, so the recorder is declared first and outlives it.
    run.output.watch = &recorder;
    extract_package("P.Sims3Pack", run);
    using Told = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // Each entry starts again from 0 with its own length, and the end of a copy is told once, not
    // again after the last piece.
    EXPECT_EQ(recorder.told, (Told{{0, length},
                                   {copy_buffer_size, length},
                                   {2 * copy_buffer_size, length},
                                   {length, length},
                                   {0, 1},
                                   {1, 1}}));
    EXPECT_EQ(written["big.package"].size(), length);
}

}  // namespace
}  // namespace s3unpack::testing
