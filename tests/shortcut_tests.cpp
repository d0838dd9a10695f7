// A shortcut to s3unpack.exe whose working directory ("Start in") is the
// game's Mods\Packages folder: packages dropped onto it are unpacked there.
// The shortcut is made through the shell's own link object
// (make_shortcut.exe) and opened as Explorer opens one for dropped files
// (open_shortcut.exe), under Wine. S3UNPACK_WINDOWS_TOOLS names the folder
// of those two programs.
#include <gtest/gtest.h>
#include <unistd.h>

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

TEST(Shortcut, PackagesOpenedWithItLandInItsStartInFolderAlone) {
    SKIP_IF(windows_only("a shortcut is a Windows file"));
    SKIP_IF(needs(!windows_tools().empty(), "S3UNPACK_WINDOWS_TOOLS, the folder of make_shortcut.exe"));
    const WorkDir work;
    // As on a player's disk: the folders have spaces in their names, and the
    // game's folder holds a file already. Two packages are dropped at once.
    const std::string mods = "Documents/Electronic Arts/The Sims 3/Mods/Packages";
    const std::string link = "Desktop/s3unpack.exe - Shortcut.lnk";
    const std::map<std::string, std::vector<FixtureEntry>> downloads = {
        {"Downloads/Garden Bench.Sims3Pack",
         {{"0x0123456789abcdef.package", random_bytes(70000, 1)}, {"0x0123456789abcdef.png", random_bytes(517, 2)}}},
        {"Downloads/Wall Clock.Sims3Pack", {{"0x00000000deadbeef.package", random_bytes(3000, 3)}}},
    };
    Files before = {{"Desktop/", ""}, {mods + "/earlier.package", "earlier"}};
    Files wanted = before;
    std::vector<std::string> shortcut_and_packages = {target_path(work.path() / link)};
    for (const auto& [download, entries] : downloads) {
        before[download] = wanted[download] = realistic_package(entries);
        shortcut_and_packages.push_back(target_path(work.path() / download));
        for (const FixtureEntry& entry : entries) {
            wanted[mods + "/" + entry.name] = entry.bytes;
        }
    }
    put_files(work.path(), before);

    const RunResult made = run_windows_tool(
        work.path(), "make_shortcut.exe",
        {target_path(work.path() / link), target_path(tool_path()), target_path(work.path() / mods)});
    ASSERT_EQ(made.exit_status, 0) << made.out;
    ASSERT_TRUE(fs::is_regular_file(work.path() / link));

    // Opened from the downloads' folder: a program that ignored the
    // shortcut's working directory would unpack there.
    const RunResult opened = run_windows_tool(work.path() / "Downloads", "open_shortcut.exe", shortcut_and_packages);
    EXPECT_EQ(opened.exit_status, 0) << opened.out;

    Files after = files_only(read_tree(work.path()));
    EXPECT_EQ(after.erase(link), 1u);
    EXPECT_TRUE(same_files(after, files_only(wanted)));
}

}  // namespace
}  // namespace s3unpack::testing
