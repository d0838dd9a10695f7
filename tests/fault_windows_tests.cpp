// Kills, interrupts and a name taken in between, for the Windows program
// under Wine: Ctrl-C at its console, "End task" at moments across a run,
// and a name that something else takes while the program writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "folder_checks.h"
#include "package_builder.h"
#include "process_watch.h"
#include "rows.h"
#include "skips.h"
#include "terminal_runner.h"
#include "tool_runner.h"
#include "tracing.h"
#include "wait_until.h"

namespace s3unpack::testing {
namespace {

namespace fs = std::filesystem;
using s3unpack::testing::operator<<;

// The Windows program's name, as /proc shows the process that Wine runs it in.
std::string windows_program() { return fs::path(tool_path()).filename().string(); }

// Waits until the Windows program, started by `root` through
// stopped_at_read(`log`, ...), is stopped there with a file under `cwd` open
// for writing: its process, or -1 when `root` ended first.
int wait_until_stopped_writing(const RunningTool& root, const fs::path& log, const fs::path& cwd) {
    int writer = -1;
    const Waited held = wait_for(root, "the tool stopped in its copy", [&] {
        writer = held_at_read(log) ? find_writer(cwd, windows_program()) : -1;
        return writer != -1;
    });
    return held ? writer : -1;
}

// Each test of a large entry runs into a fresh folder, or over an older file.
using WindowsInterruptsOverAFolder = TracedRows<bool, "to hold the tool in its copy">;

// Ctrl-C in a Windows console while a large entry is written. The handler
// runs on a thread of its own while the copy goes on, so where the interrupt
// lands varies: each run must leave the name with its old bytes (nothing, for
// a new name) or all the new bytes, and no temporary file; and at least one
// run must have been interrupted before the file was complete. The interrupt
// is the SIGINT that a terminal sends its foreground program on Ctrl-C,
// which Wine turns into the console's Ctrl-C event; it is sent while the
// program is held a few pieces into its copy. (The key typed into the
// terminal takes Wine's console a few hundred milliseconds more to deliver,
// by when the copy is mostly done.)
// Windows only: Linux programs get POSIX signals
TEST_P_ONLY_WHERE(WindowsInterruptsOverAFolder, CtrlCInAWindowsConsoleLeavesTheFolderAsItWas, target_is_windows) {
    const bool replacing = GetParam();
    const auto& [work, package, cwd] = RunFolder(WithLargeEntry{{{"big.package", ""}}, "big.package", large_entry});
    const Files before = replacing ? Files{{"big.package", "old working bytes"}} : Files{};
    const Files complete = {{"big.package", large_entry_bytes(large_entry)}};
    int interrupted_in_time = 0;
    for (int attempt = 0; attempt < 8 && interrupted_in_time == 0; ++attempt) {
        fresh_folder(cwd, before);
        // Through cmd, as from a terminal: alone on its console the tool
        // would wait for Enter after the report.
        const fs::path log = work.path() / "reads.log";
        fs::remove(log);
        std::vector<std::string> command = stopped_at_read(log, package, read_in_first_copy);
        const std::vector<std::string> through = through_cmd(program_name() + " ../p.Sims3Pack");
        command.insert(command.end(), through.begin(), through.end());
        const RunningTool terminal = start_in_terminal(cwd, command);
        const int writer = wait_until_stopped_writing(terminal, log, cwd);
        if (writer != -1) {
            kill(writer, SIGINT);
            kill(writer, SIGCONT);
        }
        const RunResult run = finish_in_terminal(terminal, cwd);

        ASSERT_NE(writer, -1) << "the tool was never stopped in its copy: " << how_it_ended(run);
        // STATUS_CONTROL_C_EXIT (0xC000013A), of which Wine passes on the low byte.
        EXPECT_EQ(run.exit_status, 0x3A) << run.out;
        EXPECT_EQ(run.out.find("success!"), std::string::npos) << run.out;
        const Files after = read_tree(cwd);
        EXPECT_TRUE(after == before || after == complete)
            << "neither the old state nor the whole new file; sizes " << ::testing::PrintToString(sizes(after));
        interrupted_in_time += after == before ? 1 : 0;
    }
    EXPECT_GT(interrupted_in_time, 0) << "no interrupt landed before the copy was complete";
}

INSTANTIATE_TEST_SUITE_P(Folders, WindowsInterruptsOverAFolder, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "replacing" : "new_name";
                         });

// Ending the Windows program from outside while it writes a new large
// entry, as "End task" in Task Manager does (TerminateProcess), leaves the
// name free or holding the whole file, and no other file: the file is marked
// for deletion until its last byte is written, and goes with the process's
// handles. Here the Wine process is killed while it is held a few pieces
// into its copy; at least one run must have ended it before the file was
// complete.
// Windows only: a kill of the Linux program is a row of WhileWritingLeaveTheFolderAsItWas
TEST_ONLY_WHERE(WindowsInterrupts, AKilledWindowsProgramLeavesNothingHalfWritten, target_is_windows) {
    SKIP_IF(needs(!strace_path().empty(), "strace to hold the tool in its copy"));
    const WorkDir work;
    write_package_with_large_entry(work.path() / "p.Sims3Pack", {{"big.package", ""}}, "big.package", held_entry);
    const Files complete = {{"big.package", large_entry_bytes(held_entry)}};
    int killed_in_time = 0;
    for (int attempt = 0; attempt < 5 && killed_in_time == 0; ++attempt) {
        const fs::path cwd = fresh_folder(work.path() / "cwd");

        const fs::path log = work.path() / "reads.log";
        fs::remove(log);
        const RunningTool tool =
            start_tool(cwd, {"../p.Sims3Pack"},
                       {.through = stopped_at_read(log, work.path() / "p.Sims3Pack", read_in_first_copy)});
        const int writer = wait_until_stopped_writing(tool, log, cwd);
        if (writer != -1) {
            kill(writer, SIGKILL);
        }
        const RunResult run = finish_tool(tool);
        ASSERT_NE(writer, -1) << "the tool was never stopped in its copy: " << how_it_ended(run);

        // The Wine server closes a killed process's handles a moment after it ends.
        Files after;
        wait_until(
            std::chrono::seconds(10),
            [&] {
                after = read_tree(cwd);
                return after.empty() || after == complete;
            },
            std::chrono::milliseconds(100));
        EXPECT_TRUE(after.empty() || after == complete)
            << "neither nothing nor the whole new file; sizes " << ::testing::PrintToString(sizes(after));
        killed_in_time += after.empty() ? 1 : 0;
    }
    EXPECT_GT(killed_in_time, 0) << "no kill landed before the copy was complete";
}

// The Wine server of the suite's prefix (WINEPREFIX), looked for once: -1
// when none runs.
int wine_server() {
    static const int server = [] {
        const char* const prefix = std::getenv("WINEPREFIX");
        for (const int pid : processes_with_environment("WINEPREFIX=" + std::string(prefix ? prefix : ""))) {
            const std::string program = read_file("/proc/" + std::to_string(pid) + "/comm");
            if (program == "wineserver64\n" || program == "wineserver\n") {
                return pid;
            }
        }
        return -1;
    }();
    return server;
}

// Waits, up to ten seconds, until the Wine server holds no file under `dir`
// open any more: it closes a killed process's handles, and deletes the files
// marked for deletion, a moment after the process ends.
void wait_for_wine_to_close(const fs::path& dir) {
    wait_until(std::chrono::seconds(10), [&] { return wine_server() == -1 || !writes_in(wine_server(), dir); });
}

// The bytes of entry `index` of a package of many entries: its number first,
// so that a stray file can be told to hold one entry's complete bytes.
std::string numbered_bytes(std::size_t index, std::size_t size) {
    std::string bytes(size, static_cast<char>('a' + index % 26));
    const std::string number = std::to_string(index) + ":";
    bytes.replace(0, number.size(), number);
    return bytes;
}

// A moment of a Windows run of many small entries, over a free folder or
// over old files: once the program has written the bytes of `entry` entries
// and `past` KiB more, so that the kill lands in the creation, the copy or
// the move of the next entries.
struct WindowsKill {
    bool replacing;
    std::size_t entry;
    int past;
};

std::ostream& operator<<(std::ostream& os, const WindowsKill& kill) {
    return os << (kill.replacing ? "replacing" : "new names") << ", killed after entry " << kill.entry << " and "
              << kill.past << " KiB";
}

constexpr std::size_t windows_entries = 300;

class WindowsKills : public ::testing::TestWithParam<WindowsKill> {};

// Killing the Windows program (the Wine process, as "End task" ends it) at
// many moments across a run of many small entries, over a free folder and
// over old files, each moment a test of its own: afterwards every name holds
// its old bytes or all of its new bytes (or, for a new name, is absent), and
// the one other file allowed is a temporary `.s3unpack-*.tmp` that is empty
// (killed between its creation and its mark, where marking takes a second
// call, as under Wine) or holds the complete new bytes of one entry (killed
// between its last byte and its move into place).
// Windows only: the Linux writer's kills are rows of WhileWritingLeaveTheFolderAsItWas
TEST_P_ONLY_WHERE(WindowsKills, KillsAcrossAWindowsRunOfManyEntriesLeaveOnlyWholeFiles, target_is_windows) {
    const WindowsKill& row = GetParam();
    const bool replacing = row.replacing;
    const std::size_t moment = row.entry;
    const std::size_t past = static_cast<std::size_t>(row.past);
    constexpr std::size_t size = std::size_t{256} << 10;
    const WorkDir work;
    const std::vector<FixtureEntry> entries =
        numbered_entries(windows_entries, [](std::size_t index) { return numbered_bytes(index, size); });
    Files new_bytes;
    Files old_files;
    for (const FixtureEntry& entry : entries) {
        new_bytes[entry.name] = entry.bytes;
        old_files[entry.name] = "old bytes of " + entry.name;
    }
    write_package(work.path() / "p.Sims3Pack", entries);
    // A temporary file left by a kill is empty or holds one entry's complete bytes.
    const auto stray_allowed = [&](const std::string& bytes) {
        const std::size_t index = std::strtoul(bytes.c_str(), nullptr, 10);
        return bytes.empty() || (index < windows_entries && bytes == entries[index].bytes);
    };
    const Files before = replacing ? old_files : Files{};
    const fs::path cwd = fresh_folder(work.path() / "cwd", before);

    const RunningTool tool = start_tool(cwd, {"../p.Sims3Pack"});
    const Waited reached = wait_for(tool, "entry " + std::to_string(moment) + " written", [&] {
        return bytes_written(tool.pid) >= moment * size + past * 1024;
    });
    ASSERT_EQ(read_file("/proc/" + std::to_string(tool.pid) + "/comm"), windows_program() + "\n")
        << "the started process is not the Windows program itself";
    kill(tool.pid, SIGKILL);
    const RunResult run = finish_tool(tool);
    ASSERT_TRUE(reached) << why_not(reached, run);
    ASSERT_EQ(run.signal, SIGKILL) << "the run ended before the kill; exit status " << run.exit_status;

    std::string found;
    wait_until(
        std::chrono::seconds(2),
        [&] {
            wait_for_wine_to_close(cwd);
            found = folder_faults(read_tree(cwd), before, new_bytes, 1, stray_allowed);
            return found.empty();
        },
        std::chrono::milliseconds(100));
    EXPECT_EQ(found, "");
    std::error_code error;
    EXPECT_NE(fs::file_size(cwd / entries.back().name, error), size) << "the kill came after the last entry";
}

// Every 23rd entry from the 5th to ten before the last, and a part of the
// next entry's bytes, or more, from a round of six.
std::vector<WindowsKill> windows_kills() {
    constexpr int delays[] = {0, 64, 128, 192, 255, 320};
    std::vector<WindowsKill> kills;
    for (const bool replacing : {false, true}) {
        for (std::size_t entry = 5, round = 0; entry < windows_entries - 10; entry += 23, ++round) {
            kills.push_back({replacing, entry, delays[round % std::size(delays)]});
        }
    }
    return kills;
}

INSTANTIATE_TEST_SUITE_P(Moments, WindowsKills, ::testing::ValuesIn(windows_kills()),
                         [](const ::testing::TestParamInfo<WindowsKill>& info) {
                             return std::string(info.param.replacing ? "replacing" : "new_names") + "_after_entry_" +
                                    std::to_string(info.param.entry) + "_and_" + std::to_string(info.param.past) +
                                    "_KiB";
                         });

// What takes a name while the Windows program writes, and whether the
// program then replaces it.
struct TakenWhileWriting {
    const char* how;
    Files taken;
    bool replaced;
};

using WindowsNamesTaken = TracedRows<TakenWhileWriting, "to hold the tool in its copy">;

// A new name that something else takes while the Windows program writes its
// bytes under a temporary name: the move finds it taken instead of writing
// over it, and the name is looked at again: a file is replaced as any taken
// name is, a folder is refused and kept; either way no temporary file stays
// and the run goes on.
// Windows only: the Linux writer's policy tests take the name in between
TEST_P_ONLY_WHERE(WindowsNamesTaken, ANameTakenWhileTheWindowsProgramWritesIsLookedAtAgain, target_is_windows) {
    const TakenWhileWriting& row = GetParam();
    const auto& [work, package, cwd] =
        RunFolder(WithLargeEntry{{{"big.package", ""}, {"after.package", "after"}}, "big.package", held_entry});

    const fs::path log = work.path() / "reads.log";
    const RunningTool tool =
        start_tool(cwd, {"../p.Sims3Pack"}, {.through = stopped_at_read(log, package, read_in_first_copy)});
    const int writer = wait_until_stopped_writing(tool, log, cwd);
    if (writer != -1) {
        put_files(cwd, row.taken);
        kill(writer, SIGCONT);
    }
    const RunResult run = finish_tool(tool);

    ASSERT_NE(writer, -1) << "the tool was never stopped in its copy: " << how_it_ended(run);
    const std::string first = row.replaced ? "Extracting big.package...success!\n" : "Extracting big.package...FAIL!\n";
    EXPECT_EQ(run.out, on_target(first + "Extracting after.package...success!\n"));
    Files expected = row.taken;
    if (row.replaced) {
        expected["big.package"] = large_entry_bytes(held_entry);
    }
    expected["after.package"] = "after";
    EXPECT_TRUE(same_files(read_tree(cwd), expected)) << "other bytes than expected";
}

const TakenWhileWriting taken_while_writing[] = {
    {"by a file", {{"big.package", "theirs"}}, true},
    {"by a folder", {{"big.package/", ""}, {"big.package/inside", "theirs"}}, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, WindowsNamesTaken, ::testing::ValuesIn(taken_while_writing), NamedByHow());

}  // namespace
}  // namespace s3unpack::testing
