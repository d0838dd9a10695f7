// The writer's policy against a fake folder: each file-system step is
// made to fail in turn, and whatever step fails, the folder must be left as
// it was; names that come and go between the steps are settled as a user
// would expect.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "package/platform/output_disk.h"
#include "package/output_file.h"

namespace s3unpack::disk {

struct Folder {
    std::string leaf;
};
struct StagedFile {
    std::string temporary;
};

}  // namespace s3unpack::disk

namespace s3unpack::testing {
namespace {

enum class Kind { file, folder, read_only, temporary };

struct Entry {
    Kind kind = Kind::file;
    std::string bytes;
    bool operator==(const Entry&) const = default;
};

using Names = std::map<std::string, Entry>;

// The fake file system: one folder of names, the package's bytes, and the
// step (counted from 1) that is to fail.
struct FakeDisk {
    Names names;
    std::string package;
    int steps = 0;
    int fail_at = 0;  // 0: no step fails
    int temporaries = 0;
    std::function<void()> before_commit;  // another program at work between the steps
    int commit_finds_name_taken = 0;      // how many times the commit answers "name taken" first
    int looks = 0;                        // how many times a name was looked at
};

FakeDisk disk_state;

FakeDisk fresh_disk(Names names) {
    FakeDisk disk;
    disk.names = std::move(names);
    disk.package = "ABCDEFGHIJ";
    return disk;
}

bool this_step_fails() { return ++disk_state.steps == disk_state.fail_at; }

}  // namespace
}  // namespace s3unpack::testing

namespace s3unpack::disk {

using testing::disk_state;
using testing::Entry;
using testing::Kind;
using testing::this_step_fails;

void FolderClose::operator()(Folder* folder) const noexcept { delete folder; }

void StagedDiscard::operator()(StagedFile* staged) const noexcept {
    disk_state.names.erase(staged->temporary);
    delete staged;
}

FolderHandle open_folder(const std::string& name) {
    if (this_step_fails()) {
        return nullptr;
    }
    return FolderHandle(new Folder{name});
}

Holder look_at(Folder& folder) {
    ++disk_state.looks;
    if (this_step_fails()) {
        return Holder::refused;  // what cannot be looked at is not replaced
    }
    const auto found = disk_state.names.find(folder.leaf);
    if (found == disk_state.names.end()) {
        return Holder::nothing;
    }
    return found->second.kind == Kind::file ? Holder::replaceable : Holder::refused;
}

StagedHandle open_staged(Folder&) {
    if (this_step_fails()) {
        return nullptr;
    }
    const std::string temporary = ".tmp" + std::to_string(++disk_state.temporaries);
    disk_state.names[temporary] = {Kind::temporary, ""};
    return StagedHandle(new StagedFile{temporary});
}

bool fill_staged(StagedFile& staged, const SourceRange& source) {
    std::string& bytes = disk_state.names[staged.temporary].bytes;
    if (this_step_fails()) {
        bytes = "partial";
        return false;
    }
    bytes = disk_state.package.substr(source.position, source.length);
    return true;
}

Commit commit_staged(Folder& folder, StagedHandle& staged, bool replacing) {
    const std::string& leaf = folder.leaf;
    if (disk_state.before_commit) {
        std::exchange(disk_state.before_commit, nullptr)();
    }
    if (this_step_fails()) {
        return Commit::failed;
    }
    if (disk_state.commit_finds_name_taken > 0) {
        --disk_state.commit_finds_name_taken;
        return Commit::name_taken;
    }
    const auto held = disk_state.names.find(leaf);
    if (held != disk_state.names.end() && (!replacing || held->second.kind == Kind::folder)) {
        return replacing ? Commit::failed : Commit::name_taken;
    }
    Entry entry = disk_state.names[staged->temporary];
    entry.kind = Kind::file;
    disk_state.names[leaf] = entry;
    staged.reset();
    return Commit::done;
}

}  // namespace s3unpack::disk

namespace s3unpack::testing {
namespace {

// Whether the policy looks at a name before staging its bytes depends on
// what it found so far in the run: names that came free let it skip the
// look for a small entry, a name found taken makes it look first. A put on
// a scratch disk, to a free or a taken name, sets either way.
void after_names(bool came_free) {
    const FakeDisk kept = std::move(disk_state);
    disk_state = fresh_disk(came_free ? Names{} : Names{{"earlier", {Kind::file, "old"}}});
    put_output_file("earlier", SourceRange{nullptr, 2, 5});
    disk_state = kept;
}

bool put(const std::string& name, bool names_came_free = false) {
    after_names(names_came_free);
    disk_state.steps = 0;
    disk_state.temporaries = 0;
    return put_output_file(name, SourceRange{nullptr, 2, 5});
}

struct Scenario {
    const char* what;
    Names before;
    bool succeeds;
    bool names_came_free = false;  // so far in the run: the policy may skip its look
};

// The bytes that `put` writes: 5 bytes of the package at 2.
constexpr const char* new_bytes = "CDEFG";

TEST(OutputPolicy, AFailureAtAnyStepLeavesTheFolderAsItWas) {
    const Scenario scenarios[] = {
        {"a free name", {{"other", {Kind::file, "x"}}}, true},
        {"a file under the name", {{"a.package", {Kind::file, "old"}}}, true},
        {"a folder under the name", {{"a.package", {Kind::folder, ""}}}, false},
        {"a read-only file under the name", {{"a.package", {Kind::read_only, "old"}}}, false},
        {"a free name, not looked at first", {{"other", {Kind::file, "x"}}}, true, true},
        {"a file under the name, not looked at first", {{"a.package", {Kind::file, "old"}}}, true, true},
        {"a folder under the name, not looked at first", {{"a.package", {Kind::folder, ""}}}, false, true},
        {"a read-only file, not looked at first", {{"a.package", {Kind::read_only, "old"}}}, false, true},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        disk_state = fresh_disk(scenario.before);
        ASSERT_EQ(put("a.package", scenario.names_came_free), scenario.succeeds);
        Names after = scenario.before;
        if (scenario.succeeds) {
            after["a.package"] = {Kind::file, new_bytes};
        }
        EXPECT_EQ(disk_state.names, after);

        const int steps = disk_state.steps;
        for (int fail_at = 1; fail_at <= steps; ++fail_at) {
            SCOPED_TRACE("step " + std::to_string(fail_at) + " of " + std::to_string(steps) + " fails");
            disk_state = fresh_disk(scenario.before);
            disk_state.fail_at = fail_at;
            EXPECT_FALSE(put("a.package", scenario.names_came_free));
            EXPECT_EQ(disk_state.names, scenario.before);
        }
    }
}

// Another program takes the free name while the bytes are written: a file
// there is replaced like one that was there from the start, a folder is
// not, and either way no temporary file stays behind.
TEST(OutputPolicy, ANameTakenWhileTheBytesAreWrittenIsSettled) {
    struct Row {
        const char* what;
        Entry appears;
        bool succeeds;
    };
    for (const Row& row : {Row{"a file", {Kind::file, "theirs"}, true}, Row{"a folder", {Kind::folder, ""}, false}}) {
        SCOPED_TRACE(row.what);
        disk_state = fresh_disk({});
        disk_state.before_commit = [&] { disk_state.names["a.package"] = row.appears; };

        EXPECT_EQ(put("a.package"), row.succeeds);
        const Names expected = {{"a.package", row.succeeds ? Entry{Kind::file, new_bytes} : row.appears}};
        EXPECT_EQ(disk_state.names, expected);
    }
}

// A name found taken at the commit, as where another program keeps creating
// it: the policy tries again a few times and then gives up, and either way
// the folder holds the new file or what it held before, with no temporary
// file.
TEST(OutputPolicy, ANameFoundTakenIsTriedAgainAFewTimes) {
    struct Row {
        const char* what;
        int commit_taken;
        bool succeeds;
    };
    const Row rows[] = {
        {"the commit finds it taken once", 1, true},
        {"the commit finds it taken twice", 2, true},
        {"the commit finds it taken every time", 1000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const Names& before : {Names{}, Names{{"a.package", {Kind::file, "old"}}}}) {
            SCOPED_TRACE(before.empty() ? "a free name" : "a file under the name");
            disk_state = fresh_disk(before);
            disk_state.commit_finds_name_taken = row.commit_taken;

            EXPECT_EQ(put("a.package"), row.succeeds);
            Names after = before;
            if (row.succeeds) {
                after["a.package"] = {Kind::file, new_bytes};
            }
            EXPECT_EQ(disk_state.names, after);
        }
    }
}

// A small entry is not looked at first while names keep coming free: its
// commit finds a taken name, and only then is the name looked at. From then
// on names are looked at first, until a look finds one free. A large entry
// is always looked at first, so that no large copy is made only to find a
// folder under its name. Each row runs on from the state the rows above it
// left.
TEST(OutputPolicy, NamesAreLookedAtFirstOnlyOnceOneWasFoundTaken) {
    struct Row {
        const char* what;
        const char* name;
        std::uint64_t length;
        int looks;
    };
    constexpr std::uint64_t large = std::uint64_t{1} << 20;
    const Row rows[] = {
        {"a free name while names come free", "free1", 5, 0},
        {"a taken name while names come free, looked at once the commit finds it taken", "taken1", 5, 1},
        {"a taken name once one was found taken", "taken2", 5, 1},
        {"a free name once one was found taken", "free2", 5, 1},
        {"a free name once a look found one free again", "free3", 5, 0},
        {"a large entry one byte short of always being looked at", "free4", large - 1, 0},
        {"a large entry, always looked at", "free5", large, 1},
        {"a large entry to a taken name", "taken3", large, 1},
    };
    after_names(true);
    disk_state = fresh_disk({{"taken1", {Kind::file, "old"}}, {"taken2", {Kind::file, "old"}},
                             {"taken3", {Kind::file, "old"}}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        disk_state.looks = 0;

        EXPECT_TRUE(put_output_file(row.name, SourceRange{nullptr, 2, row.length}));
        EXPECT_EQ(disk_state.looks, row.looks);
    }
}

}  // namespace
}  // namespace s3unpack::testing
