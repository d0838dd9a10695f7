#include "child_process.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace s3unpack::testing {

std::vector<int> children_of(int pid) {
    std::vector<int> children;
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (int child = 0; in >> child;) {
        children.push_back(child);
    }
    return children;
}

namespace {

// Kills process `pid`, its process group and every descendant, the children
// first stopped so that none starts another in the meantime.
void kill_tree(int pid) {
    kill(pid, SIGSTOP);
    for (const int child : children_of(pid)) {
        kill_tree(child);
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

// The mark in the environment of every process that this test program
// starts, which each passes on to what it starts in turn.
constexpr const char* own_mark = "S3UNPACK_TEST_PROGRAM";

// Ends what is left after each test; marks the environment that its
// children inherit.
class LeftoverProcesses : public ::testing::EmptyTestEventListener {
public:
    LeftoverProcesses() {
        setenv(own_mark, std::to_string(getpid()).c_str(), 1);
        std::atexit(end_leftover_processes);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { end_leftover_processes(); }
};

// Registered before main, for every test program that links this file.
[[maybe_unused]] const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new LeftoverProcesses);
    return true;
}();

}  // namespace

int exec_command(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    return 127;
}

Child start_child(const std::filesystem::path& dir, ChildPipe pipe, const std::function<int()>& body) {
    int ends[2] = {-1, -1};
    if (pipe != ChildPipe::none && ::pipe(ends) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The child's end and the stream it stands for, and the test's end.
    const int child_end = pipe == ChildPipe::input ? ends[0] : ends[1];
    const int test_end = pipe == ChildPipe::input ? ends[1] : ends[0];
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        // A process group of its own, which ends with it; and the child ends
        // when the test program does, however that ends.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(126);
        }
        if (pipe != ChildPipe::none) {
            dup2(child_end, pipe == ChildPipe::input ? STDIN_FILENO : STDOUT_FILENO);
            close(ends[0]);
            close(ends[1]);
        }
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        try {
            _exit(body());
        } catch (...) {
            _exit(126);  // never back into the test program's own run
        }
    }
    setpgid(child, child);
    if (pipe != ChildPipe::none) {
        close(child_end);
    }
    return {child, test_end};
}

int wait_for_child(int pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

bool has_ended(int pid) {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
        if (errno != EINTR) {
            return true;  // no such child: it was waited for already
        }
    }
    return info.si_pid == pid;
}

int run_in_child(const std::filesystem::path& dir, const std::function<int()>& body) {
    return wait_for_child(start_child(dir, ChildPipe::none, body).pid);
}

std::vector<int> processes_with_environment(std::string_view entry) {
    const std::string wanted = std::string(1, '\0') + std::string(entry) + std::string(1, '\0');
    std::vector<int> found;
    std::error_code error;
    for (const std::filesystem::directory_entry& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || name == std::to_string(getpid())) {
            continue;
        }
        std::ifstream in(process.path() / "environ", std::ios::binary);
        const std::string environment((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (("\0" + environment).find(wanted) != std::string::npos) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

std::vector<int> own_processes() {
    return processes_with_environment(std::string(own_mark) + "=" + std::to_string(getpid()));
}

void end_leftover_processes() {
    for (const int child : children_of(getpid())) {
        kill_tree(child);
    }
    for (const int process : own_processes()) {
        kill(process, SIGKILL);
    }
    int status = 0;
    while (waitpid(-1, &status, 0) > 0 || errno == EINTR) {
    }
}

}  // namespace s3unpack::testing
