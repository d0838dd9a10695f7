// Runs of the tool under strace, to count its system calls or to hold it at
// one of them for a while.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace s3unpack::testing {

// Where strace is on this host; empty where it has none.
std::string strace_path();

// A command to start the tool through (RunOptions::through) that writes each
// of its `calls` (strace's -e trace= list), in it and its children, to `log`;
// with `paths`, only those on these paths (strace's -P).
std::vector<std::string> traced(const std::filesystem::path& log, std::string_view calls,
                                const std::vector<std::string>& paths = {});

// When a held call waits: before it is made, or once it has been made.
enum class Hold { before, after };

// A command to start the tool through that holds it for `delay` at the first
// of each of its `calls` (with `paths`, the first on these paths), so that a
// test can change things meanwhile.
std::vector<std::string> delayed_at(std::string_view calls, std::chrono::microseconds delay,
                                    Hold hold = Hold::after, const std::vector<std::string>& paths = {});

// A command to start the tool through that makes the first of its `calls`
// fail with `error` (an errno name, such as EPERM) without making it.
std::vector<std::string> failing_once(std::string_view calls, std::string_view error);

// Whether process `pid` is in system call `number` (a SYS_ constant), as
// /proc tells: for a traced process held at a call, that it got there.
bool in_system_call(int pid, long number);

// The process that the tracer `tracer` started (the tool), or -1.
int traced_process(int tracer);

// The positions read at, in the order read, by the pread64 calls of the
// trace `log` that returned bytes.
std::vector<std::uint64_t> read_positions(const std::filesystem::path& log);

// How many lines of the trace `log` contain `text`.
std::size_t lines_with(const std::filesystem::path& log, std::string_view text);

}  // namespace s3unpack::testing
