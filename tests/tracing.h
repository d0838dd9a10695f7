// Runs of the tool under strace, to count its system calls, or to fail or
// stop it at one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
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

// When a signal sent at a call reaches the tool: as the call returns, or in
// its place (the call is not made, and fails).
enum class Signalled { after_call, instead_of_call };

// A command to start the tool through that sends it `signal` at the first of
// its `calls` (with `paths`, the first on these paths): an exact moment of
// its work, with nothing to wait for. SIGSTOP holds it there until SIGCONT.
std::vector<std::string> signalled_at(std::string_view calls, int signal, Signalled when,
                                      const std::vector<std::string>& paths = {});

// The system calls by which the tool writes, to files and to its report.
constexpr std::string_view write_calls = "write,pwrite64";

// A command to start the tool through that sends it `signal` as the
// `count`-th of its `calls` returns: a moment of its work given by how many
// of those calls came before it.
std::vector<std::string> signalled_at_call(std::string_view calls, int signal, long count);

// A command to start the tool through that stops it (SIGSTOP) as its
// `count`-th read of `package` returns, for a Windows program under Wine too,
// and writes those reads and the stop to `log`.
std::vector<std::string> stopped_at_read(const std::filesystem::path& log, const std::filesystem::path& package,
                                         int count);

// Whether the tool started through stopped_at_read(`log`, ...) is stopped
// there: a SIGCONT then takes it on (sent before, it would be lost).
bool held_at_read(const std::filesystem::path& log);

// Which read of a package stops the tool in the copy of its first entry, when
// that entry is a large one: its header and its manifest are read first,
// then the entry a piece at a time, and five pieces are written by then.
constexpr int read_in_first_copy = 8;

// A command to start the tool through that stops it (SIGSTOP) as each of its
// `calls` returns, and writes to `log` each such call and each stop: every
// moment between two of those calls can be held, for as long as a test needs.
std::vector<std::string> stopped_at_each(const std::filesystem::path& log, std::string_view calls);

// Takes the tool that `tracer` started through stopped_at_each(`log`, ...)
// from stop to stop to its end, at once. At the first stop where `at` holds
// for the tool's process, `meanwhile` is done before the tool goes on.
// Whether it was; false too when a stop did not come (the last resort).
bool hold_where(int tracer, const std::filesystem::path& log, const std::function<bool(int tool)>& at,
                const std::function<void()>& meanwhile);

// A command to start the tool through that makes the first of its `calls`
// fail with `error` (an errno name, such as EPERM) without making it.
std::vector<std::string> failing_once(std::string_view calls, std::string_view error);

// A command to start the tool through that makes its `count`-th read of
// `package` fail with `error` (an errno name, such as EIO), as a failing
// disk does.
std::vector<std::string> failing_read(const std::filesystem::path& package, std::string_view error, long count);

// A fault that strace injects: the calls `calls` (an -e inject= list)
// whose count is `when` (strace's when=, such as "2" or "1..2") fail with
// `error` (an errno name) without being made.
struct Injected {
    std::string calls;
    std::string error;
    std::string when = "1";
};

// A command to start the tool through that injects each of `faults`.
std::vector<std::string> failing(const std::vector<Injected>& faults);

// The process that the tracer `tracer` started (the tool), or -1.
int traced_process(int tracer);

// How many calls of each system call the trace `log` holds, by name,
// leaving out the lines that contain one of `left_out` (such as "write(1,").
std::map<std::string, long> calls_by_name(const std::filesystem::path& log,
                                          const std::vector<std::string>& left_out = {});

// The sum of what the calls `call` of the trace `log` returned, where that is
// a count (an error's -1 adds nothing).
std::uint64_t returned_by(const std::filesystem::path& log, std::string_view call);

// How many lines of the trace `log` contain `text`.
std::size_t lines_with(const std::filesystem::path& log, std::string_view text);

}  // namespace s3unpack::testing
