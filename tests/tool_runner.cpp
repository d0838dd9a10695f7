#include "tool_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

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

std::string program_name() {
    std::string name = tool_path();
    if (target_is_windows()) {
        for (char& c : name) {
            c = c == '/' ? '\\' : c;
        }
        name = "Z:" + name;
    }
    return name;
}

WorkDir::WorkDir() {
    std::string pattern = (fs::temp_directory_path() / "s3unpack-test-XXXXXX").string();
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
        const std::string name = fs::relative(it->path(), dir).generic_string();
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
        execv(command[0].c_str(), options.empty_argv ? empty_argv : argv.data());
        _exit(127);
    }
    close(pipe_ends[1]);
    return {child, pipe_ends[0]};
}

RunResult finish_tool(const RunningTool& tool, std::string already_read) {
    RunResult result;
    result.out = std::move(already_read);
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(tool.out, chunk, sizeof chunk);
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
    result.peak_rss_kib = usage.ru_maxrss;
    return result;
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

RunResult run_in_terminal(const fs::path& dir, const std::vector<std::string>& command) {
    std::string line;
    for (const std::string& word : command) {
        if (!line.empty()) {
            line += ' ';
        }
        line += shell_quoted(word);
    }
    const fs::path log = dir.parent_path() / (dir.filename().string() + ".terminal-log");
    // script (util-linux) runs the command on a new pseudo-terminal and
    // copies what it shows into the log; -e passes on its exit status.
    const std::vector<std::string> script = {"/usr/bin/script", "-q", "-e", "-c", line, log.string()};
    std::vector<char*> argv;
    for (const std::string& word : script) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    RunResult result;
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::string shown = shown_text(read_file(log));
    // script frames the log with a line of its own before and after, and
    // ends the terminal's last line with a line break of its own.
    const std::size_t first = shown.find('\n');
    const std::size_t last = shown.rfind("\nScript done");
    result.out = first == std::string::npos || last == std::string::npos || last < first
                     ? shown
                     : shown.substr(first + 1, last - first - 1);
    fs::remove(log);
    return result;
}

}  // namespace s3unpack::testing
