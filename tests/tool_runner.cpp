#include "tool_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace s3unpack::testing {

namespace {

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

#if defined(__x86_64__)
constexpr bool refusal_arch = true;
constexpr std::uint32_t audit_arch = AUDIT_ARCH_X86_64;
#else
constexpr bool refusal_arch = false;
constexpr std::uint32_t audit_arch = 0;
#endif

}  // namespace

bool install_refusals(unsigned refusals) {
    if (refusals == 0) {
        return true;
    }
    constexpr std::uint32_t syscall_number = offsetof(seccomp_data, nr);
    const auto argument = [](int index) {
        return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + index * sizeof(std::uint64_t));
    };
    struct Rule {
        unsigned refusal;
        long number;
        int flags_argument;  // -1: every call
        std::uint32_t flags;
        int error;
    };
    const Rule rules[] = {
        // O_TMPFILE's own bit: the C library's O_TMPFILE holds O_DIRECTORY too,
        // which every folder open has.
        {refuse_unnamed_files, __NR_openat, 2, O_TMPFILE & ~O_DIRECTORY, EOPNOTSUPP},
        {refuse_rename_flags, __NR_renameat2, 4, RENAME_EXCHANGE | RENAME_NOREPLACE, EINVAL},
        {refuse_links, __NR_linkat, -1, 0, EPERM},
        {refuse_range_copy, __NR_copy_file_range, -1, 0, ENOSYS},
        {refuse_unnamed_links, __NR_linkat, 4, AT_SYMLINK_FOLLOW | AT_EMPTY_PATH, ENOENT},
        {refuse_renames, __NR_rename, -1, 0, EACCES},
        {refuse_renames, __NR_renameat, -1, 0, EACCES},
        {refuse_renames, __NR_renameat2, -1, 0, EACCES},
        // SECCOMP_RET_ERRNO with no error number makes the call return 0.
        {range_copy_copies_nothing, __NR_copy_file_range, -1, 0, 0},
        {refuse_links_not_found, __NR_linkat, -1, 0, ENOENT},
        {refuse_links_no_space, __NR_linkat, -1, 0, ENOSPC},
    };
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, audit_arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    for (const Rule& rule : rules) {
        if ((refusals & rule.refusal) == 0) {
            continue;
        }
        const auto fail = static_cast<std::uint32_t>(SECCOMP_RET_ERRNO | rule.error);
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, syscall_number));
        if (rule.flags_argument < 0) {
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(rule.number), 0, 1));
            program.push_back(BPF_STMT(BPF_RET | BPF_K, fail));
        } else {
            // The low word of the flags argument (little-endian).
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(rule.number), 0, 4));
            program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(rule.flags_argument)));
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, rule.flags, 0, 1));
            program.push_back(BPF_STMT(BPF_RET | BPF_K, fail));
            program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        }
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return refusal_arch && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

bool refusals_supported() { return refusal_arch; }

bool target_is_windows() { return env_or_empty("S3UNPACK_TARGET") == "windows"; }

std::string on_target(std::string_view report) {
    if (!target_is_windows()) {
        return std::string(report);
    }
    std::string converted;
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
    path_ = pattern;
}

WorkDir::~WorkDir() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test != nullptr && test->result()->Failed()) {
        std::cerr << "kept the working directory " << path_ << "\n";
        return;
    }
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void put_files(const fs::path& dir, const Files& files) {
    for (const auto& [name, bytes] : files) {
        if (name.ends_with('/')) {
            fs::create_directories(dir / name);
        } else {
            fs::create_directories((dir / name).parent_path());
            write_file(dir / name, bytes);
        }
    }
}

Files read_tree(const fs::path& dir) {
    Files files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        // Lexically: a link to a folder must show as the link, not where it leads.
        const std::string name = it->path().lexically_relative(dir).generic_string();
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

RunningTool start_tool(const fs::path& dir, const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> command = tool_command();
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    char* empty_argv[] = {nullptr};

    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        if (options.close_input) {
            close(STDIN_FILENO);
        }
        if (options.close_output) {
            close(STDOUT_FILENO);
        }
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        const auto limit = [](int resource, std::optional<unsigned long> value) {
            const rlimit bound{value.value_or(RLIM_INFINITY), value.value_or(RLIM_INFINITY)};
            if (value && setrlimit(resource, &bound) != 0) {
                _exit(126);
            }
        };
        if (options.unprivileged && geteuid() == 0) {
            constexpr uid_t nobody = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
                _exit(126);
            }
        }
        limit(RLIMIT_NOFILE, options.max_open_files);
        limit(RLIMIT_AS, options.max_memory);
        limit(RLIMIT_FSIZE, options.max_file_size);
        // A signal that dumps core (SIGQUIT) must not leave a core file in
        // the folder under test.
        limit(RLIMIT_CORE, 0);
        if (!install_refusals(options.refusals)) {
            _exit(126);
        }
        execv(command[0].c_str(), options.empty_argv ? empty_argv : argv.data());
        _exit(127);
    }
    close(pipe_ends[1]);
    return {child, pipe_ends[0], options.close_report_after};
}

RunResult finish_tool(const RunningTool& tool, std::string already_read) {
    RunResult result;
    result.out = std::move(already_read);
    char chunk[65536];
    for (;;) {
        std::size_t wanted = sizeof chunk;
        if (tool.close_report_after) {
            if (result.out.size() >= *tool.close_report_after) {
                break;  // like a reader that has seen enough and quits
            }
            wanted = std::min(wanted, *tool.close_report_after - result.out.size());
        }
        const ssize_t got = read(tool.out, chunk, wanted);
        if (got > 0) {
            result.out.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(tool.out);
    int status = 0;
    rusage usage{};
    while (wait4(tool.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.peak_rss_kib = usage.ru_maxrss;
    return result;
}

namespace {

// True when process `pid` has a file under `dir` open for writing: a
// descriptor whose target lies in `dir` (an unnamed file shows as
// "DIR/#inode (deleted)"), begins with `name_prefix` there, and whose flags
// allow writing.
bool holds_file_for_writing(int pid, const fs::path& dir, std::string_view name_prefix = {}) {
    const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
    const std::string prefix = dir.string() + "/" + std::string(name_prefix);
    std::error_code error;
    for (const fs::directory_entry& fd : fs::directory_iterator(fds, error)) {
        std::error_code ignored;
        const std::string target = fs::read_symlink(fd.path(), ignored).string();
        if (target.rfind(prefix, 0) != 0) {
            continue;
        }
        const fs::path info = fs::path("/proc") / std::to_string(pid) / "fdinfo" / fd.path().filename();
        const std::string text = read_file(info);
        const std::size_t flags = text.find("flags:");
        if (flags != std::string::npos &&
            (std::stoul(text.substr(flags + 6), nullptr, 8) & O_ACCMODE) != O_RDONLY) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The state letter of process `pid` in /proc ('R', 'S', 'T' stopped, 'Z'
// ended, ...), or 0 when there is no such process.
char process_state(int pid) {
    const std::string status = read_file(fs::path("/proc") / std::to_string(pid) / "stat");
    const std::size_t name_end = status.rfind(')');
    return name_end != std::string::npos && name_end + 2 < status.size() ? status[name_end + 2] : '\0';
}

bool stop_while_writing(int pid, const fs::path& dir, std::string_view name_prefix) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const char state = process_state(pid);
        if (state == '\0' || state == 'Z' || state == 'X') {
            return false;
        }
        if (holds_file_for_writing(pid, dir, name_prefix)) {
            kill(pid, SIGSTOP);
            // Stopped once /proc says so; the file may have closed just before.
            for (int check = 0; check < 1000 && process_state(pid) != 'T'; ++check) {
                usleep(1000);
            }
            if (holds_file_for_writing(pid, dir, name_prefix)) {
                return true;
            }
            kill(pid, SIGCONT);
        }
    }
    return false;
}

int find_writer(const fs::path& dir, const std::string& program) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const int pid = std::stoi(name);
        if (read_file(entry.path() / "comm") == program + "\n" && holds_file_for_writing(pid, dir)) {
            return pid;
        }
    }
    return -1;
}

std::string read_available(const RunningTool& tool) {
    std::string got;
    pollfd ready{tool.out, POLLIN, 0};
    char chunk[4096];
    while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
        const ssize_t size = read(tool.out, chunk, sizeof chunk);
        if (size <= 0) {
            break;
        }
        got.append(chunk, static_cast<std::size_t>(size));
    }
    return got;
}

RunResult run_tool(const fs::path& dir, const std::vector<std::string>& args, const RunOptions& options) {
    return finish_tool(start_tool(dir, args, options));
}

namespace {

std::string shell_quoted(std::string_view word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// What a terminal shows, without its control sequences: CSI (ESC [ ... final
// byte), OSC (ESC ] ... BEL or ESC \\), other two-byte escapes, and CR.
std::string shown_text(std::string_view log) {
    std::string text;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const char c = log[i];
        if (c == '\r') {
            continue;
        }
        if (c != '\x1b' || i + 1 >= log.size()) {
            text += c;
            continue;
        }
        const char kind = log[++i];
        if (kind == '[') {
            while (i + 1 < log.size() && !(log[i + 1] >= 0x40 && log[i + 1] <= 0x7e)) {
                ++i;
            }
            ++i;
        } else if (kind == ']') {
            while (i + 1 < log.size() && log[i + 1] != '\a' && log[i + 1] != '\x1b') {
                ++i;
            }
            i += i + 1 < log.size() && log[i + 1] == '\x1b' ? 2 : 1;
        }
    }
    return text;
}

}  // namespace

namespace {

fs::path terminal_log(const fs::path& dir) { return dir.parent_path() / (dir.filename().string() + ".terminal-log"); }

}  // namespace

RunningTool start_in_terminal(const fs::path& dir, const std::vector<std::string>& command) {
    std::string line;
    for (const std::string& word : command) {
        if (!line.empty()) {
            line += ' ';
        }
        line += shell_quoted(word);
    }
    // script (util-linux) runs the command on a new pseudo-terminal, passes
    // its own input on to it and copies what it shows into the log; -e
    // passes on the command's exit status; -f keeps the log current while the
    // command runs.
    const std::vector<std::string> script = {"/usr/bin/script", "-q", "-f", "-e", "-c", line,
                                             terminal_log(dir).string()};
    std::vector<char*> argv;
    for (const std::string& word : script) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    int input[2];
    if (pipe(input) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(input[0], STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        close(input[0]);
        close(input[1]);
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(input[0]);
    return {child, input[1], std::nullopt};
}

std::string shown_in_terminal(const fs::path& dir) {
    const std::string shown = shown_text(read_file(terminal_log(dir)));
    // script frames the log with a line of its own before and, once the
    // command ended, after it, and ends the terminal's last line with a line
    // break of its own.
    const std::size_t first = shown.find('\n');
    if (first == std::string::npos) {
        return "";
    }
    const std::size_t last = shown.rfind("\nScript done");
    return last == std::string::npos || last < first ? shown.substr(first + 1)
                                                     : shown.substr(first + 1, last - first - 1);
}

bool is_running(const RunningTool& tool) {
    const char state = process_state(tool.pid);
    return state != '\0' && state != 'Z' && state != 'X';
}

void type_into_terminal(const RunningTool& terminal, std::string_view keys) {
    // The terminal may have ended already: writing to its closed input must
    // fail, not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    while (!keys.empty()) {
        const ssize_t written = write(terminal.out, keys.data(), keys.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        keys.remove_prefix(static_cast<std::size_t>(written));
    }
}

RunResult finish_in_terminal(const RunningTool& terminal, const fs::path& dir) {
    int status = 0;
    while (waitpid(terminal.pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(terminal.out);
    RunResult result;
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = shown_in_terminal(dir);
    fs::remove(terminal_log(dir));
    return result;
}

RunResult run_in_terminal(const fs::path& dir, const std::vector<std::string>& command) {
    return finish_in_terminal(start_in_terminal(dir, command), dir);
}

}  // namespace s3unpack::testing
