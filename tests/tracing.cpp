#include "tracing.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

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

// strace and the options common to every traced run. A sanitized tool
// cannot look for leaks under a tracer (LeakSanitizer stops the process
// with ptrace itself), so its leak check is off in traced runs alone.
std::vector<std::string> tracer() {
    const char* const options = std::getenv("ASAN_OPTIONS");
    return {strace_path(), "-f", "-qq",
            "-E", std::string("ASAN_OPTIONS=") + (options ? options : "") + ":detect_leaks=0"};
}

// strace with the first of `calls` on `paths` (all, when none is given)
// changed as `change` says (an inject= action), and nothing written.
std::vector<std::string> injecting(std::string_view calls, const std::string& change,
                                   const std::vector<std::string>& paths) {
    std::vector<std::string> command = tracer();
    command.insert(command.end(), {"-o", "/dev/null", "-e", "inject=" + std::string(calls) + change + ":when=1"});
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

std::vector<std::string> delayed_at(std::string_view calls, std::chrono::microseconds delay, Hold hold,
                                    const std::vector<std::string>& paths) {
    const std::string when = hold == Hold::before ? ":delay_enter=" : ":delay_exit=";
    return injecting(calls, when + std::to_string(delay.count()), paths);
}

std::vector<std::string> failing_once(std::string_view calls, std::string_view error) {
    return injecting(calls, ":error=" + std::string(error), {});
}

bool in_system_call(int pid, long number) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long in_call = -1;
    return in >> in_call && in_call == number;
}

int traced_process(int tracer) {
    const std::string children = "/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children";
    std::ifstream in(children);
    int child = -1;
    return in >> child ? child : -1;
}

std::vector<std::uint64_t> read_positions(const std::filesystem::path& log) {
    // PID pread64(FD, "..."..., COUNT, POSITION) = GOT: the position is the
    // last argument, whatever the quoted bytes before it hold.
    std::ifstream in(log);
    std::vector<std::uint64_t> positions;
    for (std::string line; std::getline(in, line);) {
        const std::size_t end = line.rfind(") = ");
        const std::size_t start = line.rfind(", ", end);
        if (line.find("pread64(") == std::string::npos || end == std::string::npos || start == std::string::npos ||
            std::strtoll(line.c_str() + end + 4, nullptr, 10) <= 0) {
            continue;
        }
        positions.push_back(std::strtoull(line.c_str() + start + 2, nullptr, 10));
    }
    return positions;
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
