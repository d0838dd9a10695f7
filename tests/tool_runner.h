// Runs the built s3unpack in a fresh working directory, as a user would, and
// lays out and reads back the files of such folders.
//
// The program is named by the environment: S3UNPACK_TOOL is its path,
// S3UNPACK_LAUNCHER an optional program that starts it (such as wine64), and
// S3UNPACK_TARGET is "windows" when the program is a Windows build.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package_builder.h"

namespace s3unpack::testing {

// Files by path relative to a folder, '/'-separated. A folder shows as
// "name/" with an empty value, a symbolic link as its target after "-> ".
using Files = std::map<std::string, std::string>;

bool target_is_windows();

// What the tool prints as a line end on the target ("\r\n" on Windows).
std::string on_target(std::string_view report);

// The path of the program under test.
std::string tool_path();

// A path as the started tool sees it: Wine shows a Windows program the DOS
// form of a Unix path, on drive Z:.
std::string target_path(const std::filesystem::path& path);

// The program name as the started tool sees it.
std::string program_name();

// A fresh, empty folder under the system's temporary folder; removed when
// the test passed, kept (and named on standard error) when it failed.
class WorkDir {
public:
    WorkDir();
    explicit WorkDir(const std::filesystem::path& base);  // the same under `base`
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void put_files(const std::filesystem::path& dir, const Files& files);

// Makes `dir` a folder that holds `files` and nothing else, whatever it held
// before, for a run of the tool in it: `dir` itself.
std::filesystem::path fresh_folder(const std::filesystem::path& dir, const Files& files = {});

// The work folder of a run of the tool on one package, laid out: the
// package, p.Sims3Pack, and the folder the tool runs in, cwd, holding
// `before`, beside it (so that the tool is given ../p.Sims3Pack). Taken
// apart as `const auto& [work, package, cwd] = RunFolder(...)`, or kept
// whole where a lambda uses its parts (clang before 16 lets no lambda
// capture a structured binding).
struct RunFolder {
    explicit RunFolder(std::string_view package_bytes, const Files& before = {});
    explicit RunFolder(const WithLargeEntry& large_package, const Files& before = {});

    WorkDir work;
    std::filesystem::path package = work.path() / "p.Sims3Pack";
    std::filesystem::path cwd = fresh_folder(work.path() / "cwd");
};

Files read_tree(const std::filesystem::path& dir);

// What a run is started with; set as designated initializers, such as
// {.max_open_files = 32, .refusals = refuse_links}, in this order.
struct RunOptions {
    bool empty_argv = false;                             // start with no program name at all
    std::string program_name = {};  // start a native tool, not through anything, under this name (as exec -a does)
    std::optional<unsigned long> max_open_files = {};    // RLIMIT_NOFILE of the child
    std::optional<unsigned long> max_memory = {};        // RLIMIT_AS of the child, in bytes
    std::optional<unsigned long> max_file_size = {};     // RLIMIT_FSIZE of the child, in bytes
    bool unprivileged = false;                           // when run as root, start the tool as nobody
    unsigned refusals = 0;                               // Refusal bits (refusals.h)
    std::optional<std::size_t> close_report_after = {};  // read this much of the report, then close the pipe
    bool close_input = false;                            // start with standard input closed
    bool close_output = false;  // start with standard output closed (the report is then read as empty)
    bool close_error = false;   // start with standard error closed
    std::optional<unsigned> umask = {};  // the child's file-mode creation mask
    std::vector<int> ignored_signals = {};  // signals the tool inherits as ignored, as under nohup
    std::function<void()> before_start = {};  // runs in the child, in its folder, just before the tool starts
    std::string peak_launcher = {};  // start the tool through this peak_launcher, to measure its peak memory
    std::vector<std::string> through = {};  // a command that starts the tool, such as a tracer, then the tool's own
};

struct RunResult {
    std::string out;       // everything written to standard output
    int exit_status = -1;  // -1 when the child did not exit normally
    int signal = 0;        // the signal that ended the child, if one did
    long peak_rss_kib = 0;  // the tool's peak resident memory, when started through a peak_launcher
};

// How a child ended, from its wait status, with nothing read yet.
RunResult ended_as(int wait_status);

// A started tool: its process and the read end of its standard output (for
// a terminal, the write end of its input).
struct RunningTool {
    int pid = -1;
    int out = -1;
    std::optional<std::size_t> close_report_after;
    std::string peak_file;  // where the peak_launcher writes the tool's peak, if one started it
};

RunningTool start_tool(const std::filesystem::path& dir, const std::vector<std::string>& args,
                       const RunOptions& options = {});

// How long a run may take before finish_tool takes it for hung and ends
// it: the last resort, well past the longest run a test makes.
constexpr auto hung_run = std::chrono::minutes(5);

// Reads what the tool has written to standard output so far, without waiting.
std::string read_available(const RunningTool& tool);

// Appends to `seen` what the tool has written to standard output so far,
// without waiting: false once its standard output has closed (it has ended,
// or closed it), so that nothing more can come.
bool read_report(const RunningTool& tool, std::string& seen);

// Reads the rest of the tool's output, appended to what the caller already
// read from it, and waits for it to end (ending it after hung_run).
RunResult finish_tool(const RunningTool& tool, std::string already_read = {});

RunResult run_tool(const std::filesystem::path& dir, const std::vector<std::string>& args,
                   const RunOptions& options = {});

// The report of a run in which each of `entries` in turn ends with
// `outcome` ("success!" or "FAIL!").
inline std::string report_of(const std::vector<FixtureEntry>& entries, std::string_view outcome) {
    std::string report;
    for (const FixtureEntry& entry : entries) {
        report.append("Extracting ").append(entry.name).append("...").append(outcome).append("\n");
    }
    return report;
}

// The command that starts the program under test: the launcher, if any,
// then the program.
std::vector<std::string> tool_command();

// The folder of the small Windows programs that the Windows suite runs
// beside the program under test (S3UNPACK_WINDOWS_TOOLS); empty when none
// is named.
std::string windows_tools();

// The command that starts the Windows program `name` of that folder: the
// launcher, then the program.
std::vector<std::string> windows_tool_command(const std::string& name);

}  // namespace s3unpack::testing
