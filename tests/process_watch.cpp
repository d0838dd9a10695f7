/*
 * Reads a process's open files, state and write count from /proc, and builds on these the waits
 * that stop or signal it in the middle of a write. Each reading is a momentary look at a process
 * that runs on, so the waits repeat it, and stopping a writer takes a second look once the process
 * stands still. A process that is gone reads as not running, holding nothing and having written
 * nothing, which lets the waits end.
 */
#include "process_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <algorithm>
#include <cstddef>
#include <string>
#include <system_error>

#include "child_process.h"
#include "package_builder.h"
#include "tracing.h"
#include "wait_until.h"

namespace fs = std::filesystem;

namespace s3unpack::testing {

// A descriptor whose target lies in `dir` (an unnamed file shows as
// "DIR/#inode (deleted)"), begins with `name_prefix` there, and whose flags
// allow writing.
bool writes_in(int pid, const fs::path& dir, std::string_view name_prefix) {
    const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
    // The slash ends the folder's name, so that for /tmp/w a file in /tmp/work does not match. The
    // kernel shows absolute paths with links resolved, so `dir` must be given that way.
    const std::string prefix = dir.string() + "/" + std::string(name_prefix);
    std::error_code error;
    // With the error code, a process that has ended gives an empty listing instead of an
    // exception, and so the answer false.
    for (const fs::directory_entry& fd : fs::directory_iterator(fds, error)) {
        std::error_code ignored;
        const std::string target = fs::read_symlink(fd.path(), ignored).string();
        if (target.rfind(prefix, 0) != 0) {
            continue;
        }
        // The link tells only which file is open; how it was opened stands in fdinfo, under the
        // same descriptor number.
        const fs::path info = fs::path("/proc") / std::to_string(pid) / "fdinfo" / fd.path().filename();
        const std::string text = read_file(info);
        const std::size_t flags = text.find("flags:");
        // The flags are printed in octal: 0100001 masked with O_ACCMODE leaves 1, O_WRONLY, which
        // counts, as O_RDWR does.
        if (flags != std::string::npos &&
            (std::stoul(text.substr(flags + 6), nullptr, 8) & O_ACCMODE) != O_RDONLY) {
            return true;
        }
    }
    return false;
}

namespace {

// The state letter of process `pid` in /proc ('R', 'S', 'T' stopped, 'Z'
// ended, ...), or 0 when there is no such process.
char process_state(int pid) {
    const std::string status = read_file(fs::path("/proc") / std::to_string(pid) / "stat");
    // The program's name stands in parentheses and may itself hold spaces or a ')', so the last
    // ')' is sought: in "12 (a) b) S 1" the state S is two characters after it.
    const std::size_t name_end = status.rfind(')');
    return name_end != std::string::npos && name_end + 2 < status.size() ? status[name_end + 2] : '\0';
}

// Stops process `pid` if it holds such a file, and lets it go on unless it
// still does once stopped: whether it was left stopped.
bool try_stop_while_writing(int pid, const fs::path& dir, std::string_view name_prefix) {
    if (!writes_in(pid, dir, name_prefix)) {
        return false;
    }
    // The signal takes effect some time after kill returns, so the process may still close the
    // file; only a look after the stop is final, since a stopped process closes nothing.
    kill(pid, SIGSTOP);
    // Stopped once /proc says so; the file may have closed just before.
    wait_until(std::chrono::seconds(1), [pid] { return process_state(pid) == 'T' || !is_running(pid); });
    if (writes_in(pid, dir, name_prefix)) {
        return true;
    }
    kill(pid, SIGCONT);
    return false;
}

}  // namespace

// The whole link target must equal `file`, so a file deleted while open, shown with " (deleted)"
// after its name, does not match.
bool holds_open(int pid, const fs::path& file) {
    std::error_code error;
    for (const fs::directory_entry& fd : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", error)) {
        std::error_code ignored;
        if (fs::read_symlink(fd.path(), ignored) == file) {
            return true;
        }
    }
    return false;
}

std::uint64_t bytes_written(int pid) {
    const std::string io = read_file(fs::path("/proc") / std::to_string(pid) / "io");
    const std::size_t field = io.find("wchar:");
    return field == std::string::npos ? 0 : std::stoull(io.substr(field + 6));
}

bool wait_until_written(const RunningTool& tool, std::uint64_t bytes, std::string& report) {
    bool written = false;
    // The count is compared before the check for an end, so a tool seen to have written enough
    // counts as such even if it has just ended.
    wait_until(last_resort, [&] {
        read_report(tool, report);
        return (written = bytes_written(tool.pid) >= bytes) || !is_running(tool.pid);
    });
    return written;
}

std::pair<std::uint64_t, RunResult> run_measuring_writes(const fs::path& cwd, const std::vector<std::string>& args,
                                                         const RunOptions& options) {
    const RunningTool tool = start_tool(cwd, args, options);
    std::uint64_t most = 0;
    std::string report;
    wait_until(last_resort, [&] {
        read_report(tool, report);
        // The largest reading is kept because the count falls back to 0 once the process is gone.
        // Writes made after the last look are not in it.
        most = std::max(most, bytes_written(tool.pid));
        return !is_running(tool.pid);
    });
    return {most, finish_tool(tool, std::move(report))};
}

bool is_stopped(int pid) { return process_state(pid) == 'T'; }

// An ended process keeps its /proc entry, in state Z, until its parent collects it, so an entry
// alone does not mean that it runs.
bool is_running(int pid) {
    const char state = process_state(pid);
    return state != '\0' && state != 'Z' && state != 'X';
}

// The wait also ends when the process does, so the answer comes from `stopped`, not from the wait.
// After true the process stays stopped until the caller continues or kills it.
bool stop_while_writing(int pid, const fs::path& dir, std::string_view name_prefix) {
    bool stopped = false;
    wait_until(last_resort,
               [&] { return !is_running(pid) || (stopped = try_stop_while_writing(pid, dir, name_prefix)); });
    return stopped;
}

std::optional<RunResult> run_signalled_while_writing(const fs::path& cwd, const Files& before,
                                                     const std::vector<std::string>& args,
                                                     const RunOptions& options, int signal,
                                                     std::string_view name_prefix) {
    fresh_folder(cwd, before);
    // The log lies beside `cwd`, not in it, so that it does not appear among the files of the
    // folder under test.
    const fs::path log = cwd.parent_path() / (cwd.filename().string() + "-writes.log");
    RunOptions traced = options;
    traced.through = stopped_at_each(log, write_calls);
    const RunningTool tool = start_tool(cwd, args, traced);
    int writer = -1;
    const bool held = hold_where(
        tool.pid, log,
        [&](int stopped) {
            // The process stopped at a write may be another than tool.pid, so it is remembered
            // here for the signal to reach the one that holds the file.
            writer = stopped;
            return writes_in(stopped, cwd, name_prefix);
        },
        [&] { kill(writer, signal); });
    RunResult run = finish_tool(tool);
    fs::remove(log);
    return held ? std::optional(std::move(run)) : std::nullopt;
}

std::vector<int> process_tree(int root) {
    std::vector<int> tree = {root};
    // The list is its own queue: children are added at the end while the index moves on. If 10
    // started 11 and 12, and 11 started 13, the result is 10, 11, 12, 13. An index stays valid
    // when the vector grows, as an iterator would not.
    for (std::size_t next = 0; next < tree.size(); ++next) {
        const std::vector<int> children = children_of(tree[next]);
        tree.insert(tree.end(), children.begin(), children.end());
    }
    return tree;
}

int find_writer(const fs::path& dir, const std::string& program) {
    const auto writes = [&](int pid) {
        // The kernel ends the name with a newline and cuts it to 15 characters, so a longer
        // `program` must be given cut short.
        return read_file(fs::path("/proc") / std::to_string(pid) / "comm") == program + "\n" && writes_in(pid, dir);
    };
    for (const int pid : process_tree(getpid())) {
        if (writes(pid)) {
            return pid;
        }
    }
    // Wine starts a program apart from the process that asked for it.
    for (const int pid : own_processes()) {
        if (writes(pid)) {
            return pid;
        }
    }
    return -1;
}

}  // namespace s3unpack::testing
