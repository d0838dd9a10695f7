// The writer's policy against a fake folder: each file-system step is
// made to fail in turn, and whatever step fails, the folder must be left as
// it was and the step's reason must come back; names that come and go
// between the steps are settled as a user would expect.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "package/copy_range.h"
#include "package/output_file.h"
#include "package/platform/output_disk.h"
#include "package/platform/package_file.h"

namespace s3unpack::disk {

struct TargetName {
    std::string leaf;
    bool stage_named = false;  // set once an unnamed file could not take the name
};
struct StagedFile {
    std::string temporary;  // empty for a file without a name
    std::string bytes;      // the bytes of a file without a name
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

// What a failing step of the fake answers, so that a test can tell that the
// policy passes the step's own reason on.
constexpr Failure step_failure = Failure::disk_full;

// The fake file system: one folder of names, the package's bytes, and the
// step (counted from 1) that is to fail.
struct FakeDisk {
    Names names;
    std::string package;
    int steps = 0;
    int fail_at = 0;  // 0: no step fails
    int temporaries = 0;
    bool stages_unnamed = false;          // the best staging is a file without a name...
    bool unnamed_cannot_take_name = false;  // ...which cannot be given a name here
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

namespace s3unpack {

using testing::disk_state;
using testing::step_failure;
using testing::this_step_fails;

Failure copy_range(const SourceRange& source, disk::StagedFile& staged, CopyWatch*) {
    std::string& bytes = staged.temporary.empty() ? staged.bytes : disk_state.names[staged.temporary].bytes;
    if (this_step_fails()) {
        bytes = "partial";
        return step_failure;
    }
    bytes = disk_state.package.substr(source.position, source.length);
    return Failure::none;
}

}  // namespace s3unpack

namespace s3unpack::disk {

using testing::Entry;
using testing::Kind;

void end_record(TargetName* target) noexcept { delete target; }

void end_record(StagedFile* staged) noexcept {
    if (!staged->temporary.empty()) {
        disk_state.names.erase(staged->temporary);
    }
    delete staged;
}

OpenedTarget open_target(std::string_view name) {
    if (this_step_fails()) {
        return {nullptr, step_failure};
    }
    return {TargetHandle(new TargetName{std::string(name)})};
}

Look look_at(TargetName& target, const SourceRange&) {
    ++disk_state.looks;
    if (this_step_fails()) {
        return {NameState::refused, step_failure};  // what cannot be looked at is not replaced
    }
    const auto found = disk_state.names.find(target.leaf);
    if (found == disk_state.names.end()) {
        return {NameState::free};
    }
    switch (found->second.kind) {
        case Kind::file:
            return {NameState::replaceable};
        case Kind::folder:
            return {NameState::refused, Failure::folder_in_the_way};
        default:
            return {NameState::refused, Failure::not_writable};
    }
}

Staged open_staged(TargetName& target, RunLearnt&) {
    if (this_step_fails()) {
        return {nullptr, step_failure};
    }
    if (!target.stage_named && disk_state.stages_unnamed) {
        return {StagedHandle(new StagedFile{})};
    }
    const std::string temporary = ".tmp" + std::to_string(++disk_state.temporaries);
    disk_state.names[temporary] = {Kind::temporary, ""};
    return {StagedHandle(new StagedFile{temporary, {}})};
}

Commit commit_staged(TargetName& target, StagedHandle& staged, bool replacing, RunLearnt&) {
    const std::string& leaf = target.leaf;
    if (disk_state.before_commit) {
        std::exchange(disk_state.before_commit, nullptr)();
    }
    if (this_step_fails()) {
        return {Commit::failed, step_failure};
    }
    if (staged->temporary.empty() && disk_state.unnamed_cannot_take_name) {
        target.stage_named = true;
        return {Commit::stage_again};
    }
    if (disk_state.commit_finds_name_taken > 0) {
        --disk_state.commit_finds_name_taken;
        return {Commit::name_taken};
    }
    const auto held = disk_state.names.find(leaf);
    if (held != disk_state.names.end() && (!replacing || held->second.kind == Kind::folder)) {
        return replacing ? Commit{Commit::failed, Failure::folder_in_the_way} : Commit{Commit::name_taken};
    }
    const std::string bytes = staged->temporary.empty() ? staged->bytes : disk_state.names[staged->temporary].bytes;
    disk_state.names.erase(staged->temporary);
    disk_state.names[leaf] = {Kind::file, bytes};
    staged->temporary.clear();
    staged.reset();
    return {Commit::done};
}

}  // namespace s3unpack::disk

namespace s3unpack::testing {
namespace {

// Puts 5 bytes of the package at 2 under `name`, in a run where names came
// free so far (the policy may then skip its look) or not.
Placed put(const std::string& name, bool names_came_free = false) {
    disk_state.steps = 0;
    disk_state.temporaries = 0;
    OutputRun run;
    run.names_coming_free = names_came_free;
    return put_output_file(name, SourceRange{nullptr, 2, 5, {}}, run);
}

// The bytes that `put` writes.
constexpr const char* new_bytes = "CDEFG";

TEST(OutputPolicy, AFailureAtAnyStepLeavesTheFolderAsItWas) {
    struct Scenario {
        const char* what;
        Names before;
        Failure failure;               // what the put gives when no step fails
        bool names_came_free = false;  // so far in the run: the policy may skip its look
        bool stages_unnamed = false;
        bool unnamed_cannot_take_name = false;
    };
    const Names free_name = {{"other", {Kind::file, "x"}}};
    const Names file = {{"a.package", {Kind::file, "old"}}};
    const Names folder = {{"a.package", {Kind::folder, ""}}};
    const Names read_only = {{"a.package", {Kind::read_only, "old"}}};
    const Scenario scenarios[] = {
        {"a free name", free_name, Failure::none},
        {"a file under the name", file, Failure::none},
        {"a folder under the name", folder, Failure::folder_in_the_way},
        {"a read-only file under the name", read_only, Failure::not_writable},
        {"a free name, not looked at first", free_name, Failure::none, true},
        {"a file under the name, not looked at first", file, Failure::none, true},
        {"a folder under the name, not looked at first", folder, Failure::folder_in_the_way, true},
        {"a read-only file, not looked at first", read_only, Failure::not_writable, true},
        {"a free name, staged without a name", free_name, Failure::none, true, true},
        {"a file under the name, staged without a name", file, Failure::none, false, true},
        {"a free name, staged again under a temporary name", free_name, Failure::none, true, true, true},
        {"a file under the name, staged again under a temporary name", file, Failure::none, false, true, true},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        const auto prepare = [&] {
            disk_state = fresh_disk(scenario.before);
            disk_state.stages_unnamed = scenario.stages_unnamed;
            disk_state.unnamed_cannot_take_name = scenario.unnamed_cannot_take_name;
        };
        prepare();
        const Placed placed = put("a.package", scenario.names_came_free);
        ASSERT_EQ(placed.failure, scenario.failure);
        EXPECT_EQ(placed.replaced, scenario.failure == Failure::none && scenario.before.contains("a.package"))
            << "an older file replaced, or a new name";
        Names after = scenario.before;
        if (scenario.failure == Failure::none) {
            after["a.package"] = {Kind::file, new_bytes};
        }
        EXPECT_EQ(disk_state.names, after);

        const int steps = disk_state.steps;
        for (int fail_at = 1; fail_at <= steps; ++fail_at) {
            SCOPED_TRACE("step " + std::to_string(fail_at) + " of " + std::to_string(steps) + " fails");
            prepare();
            disk_state.fail_at = fail_at;
            EXPECT_EQ(put("a.package", scenario.names_came_free).failure, step_failure);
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
        Failure failure;
    };
    for (const Row& row : {Row{"a file", {Kind::file, "theirs"}, Failure::none},
                           Row{"a folder", {Kind::folder, ""}, Failure::folder_in_the_way}}) {
        SCOPED_TRACE(row.what);
        disk_state = fresh_disk({});
        disk_state.before_commit = [&] { disk_state.names["a.package"] = row.appears; };

        EXPECT_EQ(put("a.package").failure, row.failure);
        const Names expected = {
            {"a.package", row.failure == Failure::none ? Entry{Kind::file, new_bytes} : row.appears}};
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

            EXPECT_EQ(put("a.package").failure == Failure::none, row.succeeds);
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
// folder under its name. Each row runs on from the state of the run that
// the rows above it left.
TEST(OutputPolicy, NamesAreLookedAtFirstOnlyOnceOneWasFoundTaken) {
    struct Row {
        const char* what;
        const char* name;
        std::uint64_t length;
        int looks;
        bool coming_free_after;
    };
    constexpr std::uint64_t large = large_entry_size;
    const Row rows[] = {
        {"a free name while names come free", "free1", 5, 0, true},
        {"a taken name while names come free, looked at once the commit finds it taken", "taken1", 5, 1, false},
        {"a taken name once one was found taken", "taken2", 5, 1, false},
        {"a free name once one was found taken", "free2", 5, 1, true},
        {"a free name once a look found one free again", "free3", 5, 0, true},
        {"a large entry one byte short of always being looked at", "free4", large - 1, 0, true},
        {"a large entry, always looked at", "free5", large, 1, true},
        {"a large entry to a taken name", "taken3", large, 1, false},
    };
    disk_state = fresh_disk({{"taken1", {Kind::file, "old"}}, {"taken2", {Kind::file, "old"}},
                             {"taken3", {Kind::file, "old"}}});
    disk_state.package = std::string(large + 2, 'x');
    OutputRun run;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        disk_state.looks = 0;

        EXPECT_EQ(put_output_file(row.name, SourceRange{nullptr, 2, row.length, {}}, run).failure, Failure::none);
        EXPECT_EQ(disk_state.looks, row.looks);
        EXPECT_EQ(run.names_coming_free, row.coming_free_after);
    }
}

}  // namespace
}  // namespace s3unpack::testing
