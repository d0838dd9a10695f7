// File systems that give one file another identity under each spelling of
// its name (FAT and exFAT through FUSE) or through each view of its folder (a
// FUSE mirror), or keep its times to the second (ext4 with small inodes): the
// package is still never replaced, and other files still are, whatever their
// times.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "folder_checks.h"
#include "package_builder.h"
#include "skips.h"
#include "tool_runner.h"

namespace s3unpack::testing {
namespace {

namespace fs = std::filesystem;

// Runs `command` in `dir` with its standard streams on /dev/null (a FUSE
// program that goes on in the background must not hold the test's output
// open): whether it ended well.
bool run_quietly(const fs::path& dir, const std::vector<std::string>& command) {
    const int status = run_in_child(dir, [&] {
        const int null = open("/dev/null", O_RDWR);
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            dup2(null, stream);
        }
        return exec_command(command);
    });
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file system mounted at `at` by `command` while this lives, and
// unmounted again however the test ends (lazily, where something still
// holds it).
class Mounted {
public:
    Mounted(const fs::path& dir, const std::vector<std::string>& command, fs::path at)
        : at_(std::move(at)), mounted_(run_quietly(dir, command)) {}
    ~Mounted() {
        const std::string umount = installed_program("umount");
        if (mounted_ && !run_quietly("/", {umount, at_.string()})) {
            run_quietly("/", {umount, "-l", at_.string()});
        }
    }
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_;
};

// A program that a file system needs, and the Debian package it comes in.
struct Needed {
    const char* program;
    const char* debian_package;
};

// A way to reach the package by a name or view that the file system gives
// another identity.
struct View {
    const char* name;
    std::vector<Needed> needed;
    // The program that makes the file system in an image, and its options;
    // none for a mirror.
    std::vector<std::string> format;
    // The command that mounts `source` (the image, or the folder to mirror) at `at`.
    std::vector<std::string> (*mount)(const std::string& source, const std::string& at);
    const char* small_name;  // the names by which the package's entries name it
    const char* large_name;
};

void PrintTo(const View& view, std::ostream* os) { *os << view.name; }

const View views[] = {
    {"fat_through_fusefat_in_other_cases",
     {{"mkfs.vfat", "dosfstools"}, {"fusefat", "fusefat"}},
     {"mkfs.vfat"},
     [](const std::string& source, const std::string& at) {
         return std::vector<std::string>{installed_program("fusefat"), "-o", "rw+", source, at};
     },
     "ME.SIMS3PACK",
     "Me.sims3pack"},
    {"exfat_through_exfat_fuse_in_other_cases",
     {{"mkfs.exfat", "exfatprogs"}, {"mount.exfat-fuse", "exfat-fuse"}},
     {"mkfs.exfat"},
     [](const std::string& source, const std::string& at) {
         return std::vector<std::string>{installed_program("mount"), "-t", "exfat-fuse", "-o", "loop", source, at};
     },
     "ME.SIMS3PACK",
     "Me.sims3pack"},
    {"named_through_a_bindfs_mirror_of_its_folder",
     {{"bindfs", "bindfs"}},
     {},
     [](const std::string& source, const std::string& at) {
         return std::vector<std::string>{installed_program("bindfs"), source, at};
     },
     "me.Sims3Pack",
     "me.Sims3Pack"},
    // The mirror reports each file's modification time as its status change
    // time too, so that the package and its view differ in that time.
    {"named_through_a_bindfs_mirror_that_gives_the_modification_time_as_the_change_time",
     {{"bindfs", "bindfs"}},
     {},
     [](const std::string& source, const std::string& at) {
         return std::vector<std::string>{installed_program("bindfs"), "--ctime-from-mtime", source, at};
     },
     "me.Sims3Pack",
     "me.Sims3Pack"},
    // Times to the second: another file written in the package's second has
    // all its times.
    {"ext4_with_128_byte_inodes",
     {{"mkfs.ext4", "e2fsprogs"}},
     {"mkfs.ext4", "-q", "-I", "128"},
     [](const std::string& source, const std::string& at) {
         return std::vector<std::string>{installed_program("mount"), "-o", "loop", source, at};
     },
     "me.Sims3Pack",
     "me.Sims3Pack"},
};

class PackageViews : public ::testing::TestWithParam<View> {};

// The package lists a new name, its own name in two other spellings (or,
// through a mirror, as it is: the other view of one name), a small entry
// first (its commit finds the name taken) and then a large one (looked at
// first), a real other file of the package's size and times, and a last new
// name. Only the package is refused; the other file is replaced. The Windows
// program under Wine sees the same mounts.
TEST_P(PackageViews, ThePackageIsNeverReplacedAndOtherFilesAre) {
    const View& view = GetParam();
    SKIP_IF(needs(geteuid() == 0, "root to mount file systems"));
    for (const Needed& needed : view.needed) {
        SKIP_IF(needs_installed(needed.program, needed.debian_package));
    }
    const WorkDir work;
    const fs::path at = fresh_folder(work.path() / "mount");
    fs::path source = work.path() / "image";
    if (!view.format.empty()) {
        write_file(source, "");
        fs::resize_file(source, std::size_t{64} << 20);
        std::vector<std::string> format = view.format;
        format.front() = installed_program(format.front());
        format.push_back(source.string());
        ASSERT_TRUE(run_quietly(work.path(), format));
    } else {
        source = fresh_folder(work.path() / "folder");
    }
    const Mounted mounted(work.path(), view.mount(source.string(), at.string()), at);
    SKIP_IF(needs(mounted.mounted(), "FUSE (and for an image a loop device) to mount it"));
    fs::remove_all(at / "lost+found");  // ext4's own folder: the folder holds the test's files alone
    // The folder that the tool writes in, and the package's path from there.
    const fs::path cwd = !view.format.empty() ? at : source;
    const std::string package_path = !view.format.empty() ? "me.Sims3Pack" : "../mount/me.Sims3Pack";
    const std::string package = package_of({{"a.package", "a"},
                                            {view.small_name, "small"},
                                            {view.large_name, random_bytes(std::size_t{1} << 20, 40)},
                                            {"other.Sims3Pack", "replaced"},
                                            {"b.package", "b"}});
    write_file(cwd / "me.Sims3Pack", package);
    write_file(cwd / "other.Sims3Pack", std::string(package.size(), 'o'));
    // Both files get one old time, as unzip and cp -p leave a package's;
    // both times at once: fusefat ignores a modification time set alone.
    const timespec long_ago[2] = {{1577836800, 0}, {1577836800, 0}};
    for (const char* name : {"me.Sims3Pack", "other.Sims3Pack"}) {
        ASSERT_EQ(utimensat(AT_FDCWD, (cwd / name).c_str(), long_ago, 0), 0) << name;
    }

    const RunResult run = run_tool(cwd, {package_path});

    EXPECT_EQ(run.out, on_target("Extracting a.package...success!\n"
                                 "Extracting " + std::string(view.small_name) + "...FAIL!\n"
                                 "Extracting " + std::string(view.large_name) + "...FAIL!\n"
                                 "Extracting other.Sims3Pack...success!\n"
                                 "Extracting b.package...success!\n"));
    EXPECT_TRUE(same_files(read_tree(cwd), {{"a.package", "a"},
                                            {"me.Sims3Pack", package},
                                            {"other.Sims3Pack", "replaced"},
                                            {"b.package", "b"}}));
}

INSTANTIATE_TEST_SUITE_P(FuseMounts, PackageViews, ::testing::ValuesIn(views),
                         [](const ::testing::TestParamInfo<View>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace s3unpack::testing
