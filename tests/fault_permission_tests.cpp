// What the user may do: folders and files the user running the tool may not
// read, write or search (run as nobody, since root may do anything), and the
// mode that the files the tool writes get.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "folder_checks.h"
#include "package_builder.h"
#include "refusals.h"
#include "rows.h"
#include "skips.h"
#include "tool_runner.h"

namespace s3unpack::testing {
namespace {

namespace fs = std::filesystem;
using s3unpack::testing::operator<<;

constexpr fs::perms no_write = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms no_search = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
constexpr fs::perms no_listing = fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                                 fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec;

Skip cannot_run_as_nobody(const RunResult& run) {
    return needs(run.exit_status != 127, "the user nobody to reach the tool at " + tool_path());
}

// A run folder (RunFolder) that the user nobody may use, for a run of the
// tool as nobody: the work folder, the package, and cwd with all it holds
// open to every user, since the files a test makes are root's or the test
// user's.
struct NobodysFolder : RunFolder {
    NobodysFolder(std::string_view package_bytes, const Files& before) : RunFolder(package_bytes, before) {
        fs::permissions(work.path(), fs::perms::all);
        fs::permissions(package, fs::perms::all);
        fs::permissions(cwd, fs::perms::all);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(cwd)) {
            fs::permissions(entry.path(), fs::perms::all);
        }
    }
};

// A folder the user may or may not use: the working directory or a folder
// part, its mode, and whether the entries in it are written.
struct FolderMode {
    const char* how;
    const char* folder;  // "" for the working directory
    fs::perms mode;
    bool written;
};

class PermissionsOfFolders : public ::testing::TestWithParam<FolderMode> {};

// A folder that the user may not write or may not search fails the entries
// that go into it, new and replacing, and keeps what it holds; one that the
// user may write and search but not list takes them. Entries elsewhere are
// written all the same. The folder is the working directory itself, or a
// folder part of the entries' names.
// Linux only: Unix permission bits
TEST_P_ONLY_WHERE(PermissionsOfFolders, AFolderTheUserMayNotUseFailsOnlyTheEntriesInIt, target_is_linux) {
    const FolderMode& row = GetParam();
    const std::string folder = row.folder;
    const std::string large = random_bytes(2 << 20, 1);
    const NobodysFolder laid_out(package_of({{folder + "new.package", "new"}, {folder + "old.package", "new old"},
                                             {folder + "large.package", large}, {"next.package", "next"}}),
                                 {{"sub/", ""}, {folder + "old.package", "old"}});
    const fs::path& cwd = laid_out.cwd;
    const fs::path locked = folder.empty() ? cwd : cwd / "sub";
    fs::permissions(locked, row.mode);

    // Through a descriptor opened before the tool starts: a working
    // directory that may not be searched has no "..", and the folders
    // above the test's own may be private.
    const fs::path& package = laid_out.package;
    const auto open_package = [&] { dup2(open(package.c_str(), O_RDONLY), 9); };
    const RunResult run = run_tool(cwd, {"/dev/fd/9"}, {.unprivileged = true, .before_start = open_package});
    fs::permissions(locked, fs::perms::all);
    SKIP_IF(cannot_run_as_nobody(run));

    const std::string outcome = row.written ? "success!\n" : "FAIL!\n";
    const std::string next = row.written || !folder.empty() ? "success!\n" : "FAIL!\n";
    EXPECT_EQ(run.out, "Extracting " + folder + "new.package..." + outcome + "Extracting " + folder +
                           "old.package..." + outcome + "Extracting " + folder + "large.package..." +
                           outcome + "Extracting next.package..." + next);
    Files expected = {{"sub/", ""}, {folder + "old.package", row.written ? "new old" : "old"}};
    if (row.written) {
        expected.insert({{folder + "new.package", "new"}, {folder + "large.package", large}});
    }
    if (next == "success!\n") {
        expected.insert({"next.package", "next"});
    }
    EXPECT_TRUE(same_files(read_tree(cwd), expected));
}

constexpr FolderMode folder_modes[] = {
    {"working directory the user may not write", "", no_write, false},
    {"working directory the user may not search", "", no_search, false},
    {"working directory the user may not list", "", no_listing, true},
    {"folder part the user may not write", "sub/", no_write, false},
    {"folder part the user may not search", "sub/", no_search, false},
    {"folder part the user may not list", "sub/", no_listing, !folder_parts_need_reading},
    {"folder part the user may do nothing in", "sub/", fs::perms::none, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, PermissionsOfFolders, ::testing::ValuesIn(folder_modes), NamedByHow());

// Where a folder cannot be opened for searching alone (a system older than
// the headers the tool was built with), it is opened for reading, and the
// entries in it are written as before.
// Linux only: system calls are refused for Linux programs only
TEST_ONLY_WHERE(Permissions, FolderPartsOpenForReadingWhereSearchingAloneIsRefused, target_is_linux) {
    SKIP_IF(cannot_refuse(refuse_search_only_opens));
    const WorkDir work;
    const fs::path cwd = fresh_folder(work.path() / "cwd", {{"sub/", ""}, {"sub/deeper/", ""}});
    write_file(work.path() / "p.Sims3Pack",
               package_of({{"sub/a.package", "a"}, {"sub/deeper/b.package", "b"}, {"c.package", "c"}}));

    const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, {.refusals = refuse_search_only_opens});

    EXPECT_EQ(run.out, "Extracting sub/a.package...success!\nExtracting sub/deeper/b.package...success!\n"
                       "Extracting c.package...success!\n");
    EXPECT_EQ(read_tree(cwd), (Files{{"sub/", ""}, {"sub/a.package", "a"}, {"sub/deeper/", ""},
                                     {"sub/deeper/b.package", "b"}, {"c.package", "c"}}));
}

// A file under an entry's name: whose it is, its mode, and whether the tool
// replaces it.
struct TakenFile {
    const char* how;
    bool own;  // owned by the user running the tool (nobody), else by root
    fs::perms mode;
    bool replaced;
};

class PermissionsOfFiles : public ::testing::TestWithParam<TakenFile> {};

// A file that the user may not write stays as it is, as a file that cannot
// be opened for writing always did: the user's own without its owner write
// bit, or another user's that the user may not write; any file the user may
// write is replaced.
// Linux only: Unix permission bits
TEST_P_ONLY_WHERE(PermissionsOfFiles, AReadOnlyFileUnderTheNameIsRefused, target_is_linux) {
    const TakenFile& row = GetParam();
    // Root writes any file, so as root the tool runs as nobody here.
    const auto& [work, package, cwd] =
        NobodysFolder(package_of({{"taken.package", "new"}, {"free.package", "new"}}), {{"taken.package", "old"}});
    fs::permissions(cwd / "taken.package", row.mode);
    if (row.own) {
        ASSERT_EQ(chown((cwd / "taken.package").c_str(), 65534, 65534), 0);
    }

    const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, {.unprivileged = true});
    SKIP_IF(cannot_run_as_nobody(run));

    EXPECT_EQ(run.out, std::string("Extracting taken.package...") + (row.replaced ? "success!" : "FAIL!") +
                           "\nExtracting free.package...success!\n");
    EXPECT_EQ(read_file(cwd / "taken.package"), row.replaced ? "new" : "old");
    EXPECT_EQ(read_file(cwd / "free.package"), "new");
}

constexpr fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms owner_writes = read_only | fs::perms::owner_write;

constexpr TakenFile taken_files[] = {
    {"the user's own file without its write bit", true, read_only, false},
    {"the user's own writable file", true, owner_writes, true},
    {"another user's file that only its owner may write", false, owner_writes, false},
    {"another user's file that anyone may write", false, owner_writes | fs::perms::others_write, true},
};

INSTANTIATE_TEST_SUITE_P(Rows, PermissionsOfFiles, ::testing::ValuesIn(taken_files), NamedByHow());

// A package the user may not read, or in a folder the user may not search,
// cannot be measured; the packages after it are unpacked.
// Linux only: Unix permission bits
TEST_ONLY_WHERE(Permissions, APackageTheUserMayNotReadIsReported, target_is_linux) {
    const WorkDir work;
    // Root reads any file, so as root the tool runs as nobody here.
    fs::permissions(work.path(), fs::perms::all);
    write_file(work.path() / "p.Sims3Pack", package_of({{"a.package", "data"}}));
    fs::create_directory(work.path() / "locked");
    write_file(work.path() / "locked/r.Sims3Pack", package_of({{"c.package", "locked"}}));
    write_file(work.path() / "q.Sims3Pack", package_of({{"b.package", "more"}}));
    fs::permissions(work.path() / "p.Sims3Pack", fs::perms::none);
    fs::permissions(work.path() / "locked/r.Sims3Pack", fs::perms::all);
    fs::permissions(work.path() / "locked", no_search);
    fs::permissions(work.path() / "q.Sims3Pack", fs::perms::all);

    const RunResult run =
        run_tool(work.path(), {"p.Sims3Pack", "locked/r.Sims3Pack", "q.Sims3Pack"}, {.unprivileged = true});
    fs::permissions(work.path() / "locked", fs::perms::all);
    SKIP_IF(cannot_run_as_nobody(run));

    EXPECT_EQ(run.out,
              "Couldn't stat p.Sims3Pack\nCouldn't stat locked/r.Sims3Pack\nExtracting b.package...success!\n");
    EXPECT_FALSE(fs::exists(work.path() / "a.package"));
    EXPECT_FALSE(fs::exists(work.path() / "c.package"));
}

// How the bytes are staged, and the umask the tool is started with.
struct StagedUnderMask {
    Way way;
    unsigned mask;
};

// The umask in octal, as a shell writes it: 022.
std::string octal(unsigned mask) {
    return std::string("0").append(std::to_string(mask / 8)).append(std::to_string(mask % 8));
}

std::ostream& operator<<(std::ostream& os, const StagedUnderMask& row) {
    return os << row.way.how << ", umask " << octal(row.mask);
}

std::vector<StagedUnderMask> staged_under_masks() {
    std::vector<StagedUnderMask> rows;
    for (const Way& way : staging_ways) {
        for (const unsigned mask : {022U, 077U, 0U, 027U}) {
            rows.push_back({way, mask});
        }
    }
    return rows;
}

class PermissionsOfWrittenFiles : public ::testing::TestWithParam<StagedUnderMask> {};

// A new file and a replacement get the mode of any new file, 0666 less the
// umask, whatever the mode of the file replaced: small and large, however
// the bytes are staged.
// Linux only: Unix file modes
TEST_P_ONLY_WHERE(PermissionsOfWrittenFiles, WrittenFilesGetTheModeOfAnyNewFile, target_is_linux) {
    const auto& [way, mask] = GetParam();
    SKIP_IF(cannot_refuse(way.refusals));
    const std::vector<FixtureEntry> entries = new_and_replacing(random_bytes(2 << 20, 2));
    const WorkDir work;
    const fs::path cwd = fresh_folder(work.path() / "cwd", replaced_files);
    fs::permissions(cwd / "old.package", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(cwd / "old-large.package", fs::perms::all);
    write_file(work.path() / "p.Sims3Pack", package_of(entries));

    const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, {.refusals = way.refusals, .umask = mask});

    EXPECT_EQ(run.out, "Extracting new.package...success!\nExtracting old.package...success!\n"
                       "Extracting new-large.package...success!\nExtracting old-large.package...success!\n");
    for (const FixtureEntry& entry : entries) {
        struct stat status {};
        ASSERT_EQ(stat((cwd / entry.name).c_str(), &status), 0) << entry.name;
        EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask) << entry.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, PermissionsOfWrittenFiles, ::testing::ValuesIn(staged_under_masks()),
                         [](const ::testing::TestParamInfo<StagedUnderMask>& info) {
                             return test_name(info.param.way.how) + "_umask_" + octal(info.param.mask);
                         });

}  // namespace
}  // namespace s3unpack::testing
