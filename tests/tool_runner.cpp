/*
 * Runs the program under test as a child process and turns what it did into values a test can
 * compare. start_tool builds the command line from the environment and the RunOptions, forms the
 * child's limits and privileges just before the exec, and hands back a process number and a pipe.
 * finish_tool drains that pipe, waits for the process and closes both off, so a started run needs
 * one such call; read_report and read_available may look at the pipe before it. The rest lays out
 * folders before a run and reads them back as a Files map after it.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "child_process.h"
#include "refusals.h"

namespace fs = std::filesystem;

namespace s3unpack::testing {

namespace {

// An unset variable and an empty one give the same answer, so setting S3UNPACK_LAUNCHER to nothing
// means no launcher, and tool_path throws in both cases.
std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace


bool target_is_windows() { return env_or_empty("S3UNPACK_TARGET") == "windows"; }

std::string on_target(std::string_view report) {
    if (!target_is_windows()) {
        return std::string(report);
    }
    std::string converted;
    // "a\nb\n" becomes "a\r\nb\r\n". Reports must come in with bare line feeds: one that has
    // "\r\n" already would end up with "\r\r\n".
    for (char c : report) {
        if (c == '\n') {
            converted += '\r';
        }
        converted += c;
    }
    return converted;
}

std::string tool_path() {
    const std::string tool = env_or_empty("S3UNPACK_TOOL");
    if (tool.empty()) {
        throw std::runtime_error("S3UNPACK_TOOL names no program");
    }
    return tool;
}

// For a Windows target, /tmp/x/p becomes Z:\tmp\x\p. The path should be absolute, since the drive
// is put before it as it stands.
std::string target_path(const fs::path& path) {
    std::string name = path.string();
    if (target_is_windows()) {
        for (char& c : name) {
            c = c == '/' ? '\\' : c;
        }
        name = "Z:" + name;
    }
    return name;
}

std::string program_name() { return target_path(tool_path()); }

WorkDir::WorkDir() : WorkDir(fs::temp_directory_path()) {}

WorkDir::WorkDir(const fs::path& base) {
    std::string pattern = (base / "s3unpack-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    }
    // mkdtemp has replaced the X's in place, so the pattern now holds the name of the folder it
    // made.
    path_ = pattern;
}

WorkDir::~WorkDir() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test != nullptr && test->result()->Failed()) {
        std::cerr << "kept the working directory " << path_ << "\n";
        return;
    }
    // A test may have taken permissions away from the folder, which would keep its contents from
    // being removed. Errors are dropped because a destructor must not throw; at worst the folder
    // stays.
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void put_files(const fs::path& dir, const Files& files) {
    for (const auto& [name, bytes] : files) {
        if (name.ends_with('/')) {
            fs::create_directories(dir / name);
        } else {
            // Parents are made here too, so a file such as "a/b/c" needs no entries for "a/" and
            // "a/b/".
            fs::create_directories((dir / name).parent_path());
            write_file(dir / name, bytes);
        }
    }
}

fs::path fresh_folder(const fs::path& dir, const Files& files) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    put_files(dir, files);
    return dir;
}

// The members are set up in the order they are declared, before this body runs: the work folder
// exists and cwd is already made and empty when the files are written.
RunFolder::RunFolder(std::string_view package_bytes, const Files& before) {
    write_file(package, package_bytes);
    put_files(cwd, before);
}

RunFolder::RunFolder(const WithLargeEntry& large_package, const Files& before) {
    write_package_with_large_entry(package, large_package.entries, large_package.large, large_package.length);
    put_files(cwd, before);
}

Files read_tree(const fs::path& dir) {
    Files files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        // Lexically: a link to a folder must show as the link, not where it leads.
        const std::string name = it->path().lexically_relative(dir).generic_string();
        // Links are tested for first because is_directory follows them: a link to a folder would
        // otherwise be recorded as "name/".
        if (it->is_symlink()) {
            files[name] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            files[name + "/"] = "";
        } else {
            files[name] = read_file(it->path());
        }
    }
    return files;
}

std::vector<std::string> tool_command() {
    std::vector<std::string> command;
    if (const std::string launcher = env_or_empty("S3UNPACK_LAUNCHER"); !launcher.empty()) {
        command.push_back(launcher);
    }
    command.push_back(tool_path());
    return command;
}

std::string windows_tools() { return env_or_empty("S3UNPACK_WINDOWS_TOOLS"); }

std::vector<std::string> windows_tool_command(const std::string& name) {
    std::vector<std::string> command = tool_command();
    // The program is the last word of tool_command, with or without a launcher before it, so
    // replacing that word keeps the launcher. S3UNPACK_TOOL must be set even here, or tool_path
    // throws.
    command.back() = (fs::path(windows_tools()) / name).string();
    return command;
}

RunningTool start_tool(const fs::path& dir, const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> command = tool_command();
    command.insert(command.end(), args.begin(), args.end());
    // Later insertions go further to the front, so the full order is peak_launcher, its file, the
    // words of `through`, the launcher, the tool and its arguments.
    command.insert(command.begin(), options.through.begin(), options.through.end());
    std::string peak_file;
    if (!options.peak_launcher.empty()) {
        peak_file = (fs::temp_directory_path() / "s3unpack-peak-XXXXXX").string();
        const int made = mkstemp(peak_file.data());
        if (made < 0) {
            throw std::runtime_error("mkstemp: " + std::string(std::strerror(errno)));
        }
        // mkstemp is used for a unique name; the launcher opens the file by that name, and
        // finish_tool removes it.
        close(made);
        command.insert(command.begin(), {options.peak_launcher, peak_file});
    }
    // These pointers lead into the strings of `command`, which must not change from here until the
    // exec.
    std::vector<char*> argv;
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::string program_name = options.program_name;
    if (!program_name.empty()) {
        // This changes the name the program sees, not which program starts: the exec below still
        // uses command[0].
        argv.front() = program_name.data();
    }
    char* empty_argv[] = {nullptr};

    const Child child = start_child(dir, ChildPipe::output, [&] {
        if (options.close_input) {
            close(STDIN_FILENO);
        }
        if (options.close_output) {
            close(STDOUT_FILENO);
        }
        if (options.close_error) {
            close(STDERR_FILENO);
        }
        if (options.umask) {
            umask(static_cast<mode_t>(*options.umask));
        }
        for (const int signal : options.ignored_signals) {
            // An ignored signal stays ignored across exec, whereas a handler would be reset.
            std::signal(signal, SIG_IGN);
        }
        // The hook runs before the limits, the refusals and the change of user, so it still has
        // the test program's own rights.
        if (options.before_start) {
            options.before_start();
        }
        // No value leaves the inherited limit alone and counts as success. A value sets the soft
        // and the hard limit alike, so an unprivileged tool cannot raise it again.
        const auto limit = [](int resource, std::optional<unsigned long> value) {
            const rlimit bound{value.value_or(RLIM_INFINITY), value.value_or(RLIM_INFINITY)};
            return !value || setrlimit(resource, &bound) == 0;
        };
        // Opened while still root, the program is started by its descriptor:
        // nobody need not be able to reach it by its path (a build folder
        // under a private one).
        int program = -1;
        if (options.unprivileged && geteuid() == 0) {
            constexpr uid_t nobody = 65534;
            program = open(command[0].c_str(), O_RDONLY | O_CLOEXEC);
            // The user is changed last, since setgroups and setgid need the rights that setuid
            // gives up.
            if (program < 0 || setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
                return 126;
            }
        }
        // A signal that dumps core (SIGQUIT) must not leave a core file in
        // the folder under test.
        if (!limit(RLIMIT_NOFILE, options.max_open_files) || !limit(RLIMIT_AS, options.max_memory) ||
            !limit(RLIMIT_FSIZE, options.max_file_size) || !limit(RLIMIT_CORE, 0) ||
            !install_refusals(options.refusals)) {
            return 126;
        }
        char** const arguments = options.empty_argv ? empty_argv : argv.data();
        // Neither call searches PATH, so command[0] must be a path.
        if (program >= 0) {
            fexecve(program, arguments, environ);
        } else {
            execv(command[0].c_str(), arguments);
        }
        // Reached when the exec failed; 127 tells that apart from a failed preparation, which
        // gives 126.
        return 127;
    });
    return {child.pid, child.pipe, options.close_report_after, peak_file};
}

RunResult ended_as(int wait_status) {
    RunResult result;
    // Exit code 3 gives exit_status 3 and signal 0; death by SIGKILL gives -1 and 9.
    result.exit_status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    return result;
}

namespace {

// Ends a run that has hung: the tool, what it started, and every process
// that carries the test program's mark.
void end_hung_run(int pid) {
    std::cerr << "the run did not end within " << std::chrono::minutes(hung_run).count() << " minutes: ended\n";
    // A negative number addresses the whole process group. The marked processes are ended
    // separately because they may have left that group; a kill that finds nothing is harmless.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    for (const int process : own_processes()) {
        kill(process, SIGKILL);
    }
}

}  // namespace

// Output is read before the process is waited for: a tool that writes more than the pipe holds
// would block, and waiting first would then last until the deadline. The deadline counts from this
// call, not from the start of the tool.
RunResult finish_tool(const RunningTool& tool, std::string already_read) {
    std::string out = std::move(already_read);
    char chunk[65536];
    const auto deadline = std::chrono::steady_clock::now() + hung_run;
    bool ended = false;
    for (;;) {
        std::size_t wanted = sizeof chunk;
        if (tool.close_report_after) {
            if (out.size() >= *tool.close_report_after) {
                break;  // like a reader that has seen enough and quits
            }
            // What the caller read earlier counts too: with a limit of 10 and 4 bytes already
            // read, at most 6 more are asked for.
            wanted = std::min(wanted, *tool.close_report_after - out.size());
        }
        // Waits for more, a tenth of a second at a time: once the process
        // started has ended, what still holds its output open is left of
        // it (a tracer's child that could not start), and goes with its
        // process group.
        pollfd ready{tool.out, POLLIN, 0};
        while (!ended && poll(&ready, 1, 100) == 0) {
            if (has_ended(tool.pid)) {
                kill(-tool.pid, SIGKILL);
                ended = true;
            } else if (std::chrono::steady_clock::now() >= deadline) {
                end_hung_run(tool.pid);
                ended = true;
            }
        }
        // After the group was killed, the read still returns what is left in the pipe, and then 0
        // once its last writer is gone.
        const ssize_t got = read(tool.out, chunk, wanted);
        if (got > 0) {
            out.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    // Closed before the wait, so that a tool still writing after close_report_after meets a broken
    // pipe instead of blocking on a full one.
    close(tool.out);
    // Output can end long before the process does, as with close_output, so the same deadline
    // guards this wait, in steps of 10 milliseconds.
    while (!ended && !has_ended(tool.pid)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            end_hung_run(tool.pid);
            ended = true;
        } else {
            poll(nullptr, 0, 10);
        }
    }
    RunResult result = ended_as(wait_for_child(tool.pid));
    result.out = std::move(out);
    // Read after the wait, when the launcher has finished writing; a file without a number counts
    // as 0.
    if (!tool.peak_file.empty()) {
        result.peak_rss_kib = std::atol(read_file(tool.peak_file).c_str());
        fs::remove(tool.peak_file);
    }
    return result;
}

bool read_report(const RunningTool& tool, std::string& seen) {
    pollfd ready{tool.out, POLLIN, 0};
    char chunk[4096];
    for (;;) {
        const int polled = poll(&ready, 1, 0);
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return true;  // nothing more for now
        }
        // A closed pipe that still holds bytes reports POLLIN as well, so the remaining output is
        // read before this answers false.
        if (!(ready.revents & POLLIN)) {
            return false;  // closed, with nothing left to read
        }
        const ssize_t size = read(tool.out, chunk, sizeof chunk);
        if (size < 0 && errno == EINTR) {
            continue;
        }
        if (size <= 0) {
            return false;
        }
        seen.append(chunk, static_cast<std::size_t>(size));
    }
}

// The bytes are taken out of the pipe: pass them to finish_tool as already_read to get the whole
// report. An empty result does not tell a quiet tool from one that has closed its output;
// read_report does.
std::string read_available(const RunningTool& tool) {
    std::string got;
    read_report(tool, got);
    return got;
}

RunResult run_tool(const fs::path& dir, const std::vector<std::string>& args, const RunOptions& options) {
    return finish_tool(start_tool(dir, args, options));
}

}  // namespace s3unpack::testing
