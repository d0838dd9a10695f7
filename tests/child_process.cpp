#include "child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace s3unpack::testing {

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
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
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

int run_in_child(const std::filesystem::path& dir, const std::function<int()>& body) {
    return wait_for_child(start_child(dir, ChildPipe::none, body).pid);
}

}  // namespace s3unpack::testing
