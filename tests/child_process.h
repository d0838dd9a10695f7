// Child processes of a test program: the one fork and pipe setup that the
// tool runner, the terminal runner and the direct writer tests share.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace s3unpack::testing {

// Which standard stream of the child is a pipe to the test program.
enum class ChildPipe {
    none,
    input,   // the test writes to the child's standard input
    output,  // the test reads the child's standard output
};

struct Child {
    int pid = -1;
    int pipe = -1;  // the test's end of the pipe; -1 without one
};

// Forks a child that changes into `dir` and runs `body`, with its standard
// stream on a new pipe as `pipe` says. The child exits with `body`'s result
// (a body that executes a program returns only when it could not), or with
// 126 when it cannot change into `dir`.
Child start_child(const std::filesystem::path& dir, ChildPipe pipe, const std::function<int()>& body);

// Runs `command` (a program's path, then its arguments) in place of this
// process; returns 127 only when it cannot.
int exec_command(const std::vector<std::string>& command);

// Waits for child `pid` to end and returns its wait status.
int wait_for_child(int pid);

// Runs `body` in a child in `dir`, as start_child does, and waits for it:
// the child's wait status.
int run_in_child(const std::filesystem::path& dir, const std::function<int()>& body);

// The children of process `pid`, as the kernel lists them.
std::vector<int> children_of(int pid);

// Whether child `pid` has ended, without waiting for it and without taking
// its status (wait_for_child still reads it).
bool has_ended(int pid);

// The processes other than this one whose environment holds `entry`
// ("NAME=value").
std::vector<int> processes_with_environment(std::string_view entry);

// The processes that the test program started, and those that they started
// in turn, even those that left their parent (as Wine's do): each carries a
// mark of the test program in its environment.
std::vector<int> own_processes();

// Ends every process that the test program started and that is still
// running, with whatever they started in turn (a tracer, script, Wine and the
// program it runs): each child is killed with its process group and its
// descendants, and every other process that carries the test program's mark.
// Runs by itself at the end of every test, and when the test program ends.
void end_leftover_processes();

}  // namespace s3unpack::testing
