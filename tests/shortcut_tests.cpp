// A shortcut to s3unpack.exe whose working directory ("Start in") is the
// game's Mods\Packages folder: the downloads it is opened with are unpacked
// there and nowhere else, whether the shortcut lies on the desktop and they
// are dropped onto it, or it lies in the user's Send to folder and they are
// sent to it (Explorer's Send to hands the selected files to the shortcut as
// a drop does). The shortcut is made through the shell's own link object
// (make_shortcut.exe) and opened through the shell as Explorer opens one
// (open_shortcut.exe), under Wine. S3UNPACK_WINDOWS_TOOLS names the folder
// of those two programs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "folder_checks.h"
#include "package_builder.h"
#include "skips.h"
#include "tool_runner.h"

namespace s3unpack::testing {
namespace {

namespace fs = std::filesystem;

// Runs the Windows test program `name` of S3UNPACK_WINDOWS_TOOLS in `dir`,
// through the launcher of the program under test.
RunResult run_windows_tool(const fs::path& dir, const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> command = windows_tool_command(name);
    command.insert(command.end(), args.begin(), args.end());
    const Child child = start_child(dir, ChildPipe::output, [&command] { return exec_command(command); });
    return finish_tool({child.pid, child.pipe, std::nullopt, {}});
}

// The files of a listing, without its folders.
Files files_only(Files listing) {
    std::erase_if(listing, [](const auto& file) { return file.first.ends_with('/'); });
    return listing;
}

// A player's disk, under a work folder: the program unzipped into a folder
// of its own, the game's Mods\Packages in a Documents that OneDrive keeps,
// with a file in it already, and two downloads, which are sent together.
// The folders have spaces in their names, as on such a disk.
const std::string program = "Tools/s3unpack/s3unpack.exe";
const std::string mods = "OneDrive/Documents/Game Maker/Game Title/Mods/Packages";

struct Disk {
    Files before;                        // what the work folder holds before the shortcut is opened
    Files wanted;                        // and after: each download's files in Mods\Packages besides
    std::vector<std::string> downloads;  // the downloads as the program sees them
};

Disk lay_out_disk(const fs::path& work) {
    const std::map<std::string, std::vector<FixtureEntry>> downloads = {
        {"Downloads/Garden Bench.Sims3Pack",
         {{"0x0123456789abcdef.package", random_bytes(70000, 1)}, {"0x0123456789abcdef.png", random_bytes(517, 2)}}},
        {"Downloads/Wall Clock.Sims3Pack", {{"0x00000000deadbeef.package", random_bytes(3000, 3)}}},
    };
    Disk disk;
    disk.before = {{"Desktop/", ""}, {mods + "/earlier.package", "earlier"}, {program, read_file(tool_path())}};
    disk.wanted = disk.before;
    for (const auto& [download, entries] : downloads) {
        disk.before[download] = disk.wanted[download] = realistic_package(entries);
        disk.downloads.push_back(target_path(work / download));
        for (const FixtureEntry& entry : entries) {
            disk.wanted[mods + "/" + entry.name] = entry.bytes;
        }
    }
    put_files(work, disk.before);
    return disk;
}

// Opens the shortcut `link` (a path as the program sees it) with the
// downloads, from their own folder: a program that ignored the shortcut's
// working directory would unpack there.
void open_with_downloads(const fs::path& work, const std::string& link, const Disk& disk) {
    std::vector<std::string> link_and_downloads = {link};
    link_and_downloads.insert(link_and_downloads.end(), disk.downloads.begin(), disk.downloads.end());
    const RunResult opened = run_windows_tool(work / "Downloads", "open_shortcut.exe", link_and_downloads);
    EXPECT_EQ(opened.exit_status, 0) << opened.out;
}

// The Unix path of a Windows path of the Wine prefix WINEPREFIX, such as
// C:\users\me\x: each drive is a link in the prefix's dosdevices folder.
fs::path unix_path(const std::string& windows_path) {
    std::string path = windows_path;
    for (char& c : path) {
        c = c == '\\' ? '/' : c;
    }
    path.at(0) = static_cast<char>(std::tolower(static_cast<unsigned char>(path.at(0))));
    return fs::path(std::getenv("WINEPREFIX")) / "dosdevices" / path;
}

// Removes a file when the test ends, however it ends.
class RemovedAtEnd {
public:
    explicit RemovedAtEnd(fs::path path) : path_(std::move(path)) {}
    ~RemovedAtEnd() {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

private:
    fs::path path_;
};

// Windows only: a shortcut is a Windows file
TEST_ONLY_WHERE(Shortcut, DownloadsDroppedOnItLandInItsStartInFolderAlone, target_is_windows) {
    SKIP_IF(needs(!windows_tools().empty(), "S3UNPACK_WINDOWS_TOOLS, the folder of make_shortcut.exe"));
    const WorkDir work;
    const Disk disk = lay_out_disk(work.path());
    const std::string link = "Desktop/s3unpack.exe - Shortcut.lnk";
    const RunResult made =
        run_windows_tool(work.path(), "make_shortcut.exe",
                         {target_path(work.path() / link), target_path(work.path() / program),
                          target_path(work.path() / mods)});
    ASSERT_EQ(made.exit_status, 0) << made.out;
    ASSERT_TRUE(fs::is_regular_file(work.path() / link));

    open_with_downloads(work.path(), target_path(work.path() / link), disk);

    Files after = files_only(read_tree(work.path()));
    EXPECT_EQ(after.erase(link), 1u);
    EXPECT_TRUE(same_files(after, files_only(disk.wanted)));
}

// Windows only: a shortcut is a Windows file
TEST_ONLY_WHERE(Shortcut, DownloadsSentToItLandInItsStartInFolderAlone, target_is_windows) {
    SKIP_IF(needs(!windows_tools().empty(), "S3UNPACK_WINDOWS_TOOLS, the folder of make_shortcut.exe"));
    SKIP_IF(needs(std::getenv("WINEPREFIX") != nullptr, "WINEPREFIX, the Wine prefix that holds the Send to folder"));
    const WorkDir work;
    const Disk disk = lay_out_disk(work.path());
    // The name that the Send to menu shows; this process's own, since the
    // Send to folder outlives the test.
    const std::string name = "s3unpack " + std::to_string(getpid()) + ".lnk";
    const RunResult made = run_windows_tool(
        work.path(), "make_shortcut.exe",
        {"--send-to", name, target_path(work.path() / program), target_path(work.path() / mods)});
    ASSERT_EQ(made.exit_status, 0) << made.out;
    const std::string link = made.out.substr(0, made.out.find_first_of("\r\n"));
    const fs::path link_file = unix_path(link);
    const RemovedAtEnd remove_link(link_file);
    ASSERT_TRUE(fs::is_regular_file(link_file)) << link << " is not " << link_file;
    ASSERT_TRUE(link.ends_with("\\SendTo\\" + name)) << link;
    const Files send_to_before = read_tree(link_file.parent_path());

    open_with_downloads(work.path(), link, disk);

    EXPECT_TRUE(same_files(files_only(read_tree(work.path())), files_only(disk.wanted)));
    // Nor beside the shortcut.
    EXPECT_TRUE(same_files(read_tree(link_file.parent_path()), send_to_before));
}

}  // namespace
}  // namespace s3unpack::testing
