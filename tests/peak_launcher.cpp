// Starts a program and writes the peak resident memory of that program
// alone, in KiB, to a file:
//
//     peak_launcher RESULT-FILE PROGRAM [ARGUMENT...]
//
// A child forked from a test process starts with the test process's pages
// counted as its own, and exec keeps that count as the child's peak, so a
// test process that has grown makes the program under test look large.
// Forked from this small program instead, the program's peak is its own.
// The program's exit status or ending signal is passed on as this
// program's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: peak_launcher RESULT-FILE PROGRAM [ARGUMENT...]\n", stderr);
        return 126;
    }
    const pid_t child = fork();
    if (child < 0) {
        return 126;
    }
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            return 126;
        }
    }
    std::FILE* result = std::fopen(argv[1], "w");
    if (result == nullptr || std::fprintf(result, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(result) != 0) {
        return 126;
    }
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        std::raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}
