#include "tracing.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "process_watch.h"
#include "wait_until.h"

namespace s3unpack::testing {

std::string strace_path() {
    const char* const search = std::getenv("PATH");
    std::istringstream folders(search ? search : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/strace";
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

namespace {

// The line of a trace that says the tool stopped by SIGSTOP is in that stop.
constexpr std::string_view stop_line = "--- stopped by SIGSTOP ---";

// strace and the options common to every traced run. A sanitized tool
// cannot look for leaks under a tracer (LeakSanitizer stops the process
// with ptrace itself), so its leak check is off in traced runs alone.
std::vector<std::string> tracer() {
    const char* const options = std::getenv("ASAN_OPTIONS");
    return {strace_path(), "-f", "-qq",
            "-E", std::string("ASAN_OPTIONS=") + (options ? options : "") + ":detect_leaks=0"};
}

// strace with the `count`-th of `calls` on `paths` (all, when none is given)
// changed as `change` says (an inject= action), and nothing written.
std::vector<std::string> injecting(std::string_view calls, const std::string& change,
                                   const std::vector<std::string>& paths, long count = 1) {
    std::vector<std::string> command = tracer();
    command.insert(command.end(), {"-o", "/dev/null", "-e",
                                   "inject=" + std::string(calls) + change + ":when=" + std::to_string(count)});
    for (const std::string& path : paths) {
        command.insert(command.end(), {"-P", path});
    }
    return command;
}

}  // namespace

std::vector<std::string> traced(const std::filesystem::path& log, std::string_view calls,
                                const std::vector<std::string>& paths) {
    std::vector<std::string> command = tracer();
    command.insert(command.end(), {"-o", log.string(), "-e", "trace=" + std::string(calls)});
    for (const std::string& path : paths) {
        command.insert(command.end(), {"-P", path});
    }
    return command;
}

std::vector<std::string> signalled_at(std::string_view calls, int signal, Signalled when,
                                      const std::vector<std::string>& paths) {
    const std::string change = ":signal=" + std::to_string(signal) + (when == Signalled::instead_of_call ? ":error=ENOSYS" : "");
    return injecting(calls, change, paths);
}

std::vector<std::string> signalled_at_call(std::string_view calls, int signal, long count) {
    return injecting(calls, ":signal=" + std::to_string(signal), {}, count);
}

std::vector<std::string> stopped_at_read(const std::filesystem::path& log, const std::filesystem::path& package,
                                         int count) {
    std::vector<std::string> command = tracer();
    command.insert(command.end(), {"-o", log.string(), "-e", "trace=pread64,read", "-e",
                                   "inject=pread64,read:signal=SIGSTOP:when=" + std::to_string(count), "-P",
                                   std::filesystem::absolute(package).lexically_normal().string()});
    return command;
}

bool held_at_read(const std::filesystem::path& log) { return lines_with(log, stop_line) > 0; }

std::vector<std::string> stopped_at_each(const std::filesystem::path& log, std::string_view calls) {
    std::vector<std::string> command = tracer();
    command.insert(command.end(), {"-o", log.string(), "-e", "trace=" + std::string(calls), "-e",
                                   "inject=" + std::string(calls) + ":signal=SIGSTOP:when=1+"});
    return command;
}

bool hold_where(int tracer, const std::filesystem::path& log, const std::function<bool(int tool)>& at,
                const std::function<void()>& meanwhile) {
    bool held = false;
    for (std::size_t stops = 1;; ++stops) {
        // strace writes each stop to the log once the tool is in it; one
        // SIGCONT then takes the tool on to its next stop, or to its end.
        const bool came = wait_until(
            last_resort, [&] { return !is_running(tracer) || lines_with(log, stop_line) >= stops; });
        const int tool = traced_process(tracer);
        if (!came || tool <= 0) {
            return came && held;
        }
        if (!held && at(tool)) {
            meanwhile();
            held = true;
        }
        kill(tool, SIGCONT);
    }
}

std::vector<std::string> failing_once(std::string_view calls, std::string_view error) {
    return injecting(calls, ":error=" + std::string(error), {});
}

std::vector<std::string> failing_read(const std::filesystem::path& package, std::string_view error, long count) {
    return injecting("pread64", ":error=" + std::string(error),
                     {std::filesystem::absolute(package).lexically_normal().string()}, count);
}

std::vector<std::string> failing(const std::vector<Injected>& faults) {
    std::vector<std::string> command = tracer();
    command.insert(command.end(), {"-o", "/dev/null"});
    for (const Injected& fault : faults) {
        command.insert(command.end(), {"-e", "inject=" + fault.calls + ":error=" + fault.error + ":when=" + fault.when});
    }
    return command;
}

int traced_process(int tracer) {
    const std::string children = "/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children";
    std::ifstream in(children);
    int child = -1;
    return in >> child ? child : -1;
}

namespace {

// The call that a line of a trace made, "PID name(...) = ..." with -f (the
// PID padded with spaces): its name, or "" for a line that holds none (a
// signal, an exit).
std::string_view call_of(std::string_view line) {
    const std::size_t start = line.find_first_not_of(' ', line.find(' '));
    const std::size_t paren = line.find('(');
    if (start == std::string_view::npos || paren == std::string_view::npos || paren < start) {
        return {};
    }
    return line.substr(start, paren - start);
}

}  // namespace

std::map<std::string, long> calls_by_name(const std::filesystem::path& log, const std::vector<std::string>& left_out) {
    std::ifstream in(log);
    std::map<std::string, long> calls;
    for (std::string line; std::getline(in, line);) {
        const std::string_view call = call_of(line);
        const auto omitted = [&](const std::string& text) { return line.find(text) != std::string::npos; };
        if (!call.empty() && std::none_of(left_out.begin(), left_out.end(), omitted)) {
            ++calls[std::string(call)];
        }
    }
    return calls;
}

std::uint64_t returned_by(const std::filesystem::path& log, std::string_view call) {
    std::ifstream in(log);
    std::uint64_t sum = 0;
    for (std::string line; std::getline(in, line);) {
        const std::size_t result = line.rfind(") = ");
        if (call_of(line) == call && result != std::string::npos) {
            const long long returned = std::strtoll(line.c_str() + result + 4, nullptr, 10);
            sum += returned > 0 ? static_cast<std::uint64_t>(returned) : 0;
        }
    }
    return sum;
}

std::size_t lines_with(const std::filesystem::path& log, std::string_view text) {
    std::ifstream in(log);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) {
        count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

}  // namespace s3unpack::testing
