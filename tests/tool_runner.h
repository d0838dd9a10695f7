// Runs the built s3unpack in a fresh working directory, as a user would.
//
// The program is named by the environment: S3UNPACK_TOOL is its path,
// S3UNPACK_LAUNCHER an optional program that starts it (such as wine64), and
// S3UNPACK_TARGET is "windows" when the program is a Windows build.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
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
Files read_tree(const std::filesystem::path& dir);

// System calls that the child finds refused, as on file systems or systems
// that lack them (Linux x86-64 only, through a seccomp filter). A refusal
// that looks at a call's flags lets the call through when they are not set,
// so it is not combined with another refusal of the same call.
enum Refusal : unsigned {
    refuse_unnamed_files = 1,  // open with O_TMPFILE fails with EOPNOTSUPP
    refuse_rename_flags = 2,   // renameat2 with RENAME_EXCHANGE or RENAME_NOREPLACE fails with EINVAL
    refuse_links = 4,          // linkat fails with EPERM
    refuse_range_copy = 8,     // copy_file_range fails with ENOSYS
    // linkat with AT_SYMLINK_FOLLOW or AT_EMPTY_PATH fails with ENOENT, as
    // where /proc is missing and the caller lacks the capability: an unnamed
    // file cannot be linked in, while a named file still can
    refuse_unnamed_links = 16,
    refuse_renames = 32,        // rename, renameat and renameat2 fail with EACCES
    range_copy_copies_nothing = 64,  // copy_file_range returns 0, as some file systems do
    refuse_links_not_found = 1024,  // linkat fails with ENOENT, as where neither way can link an unnamed file
    refuse_links_no_space = 2048,   // linkat fails with ENOSPC, as in a folder that cannot grow
};

// False where refusals cannot be set up (another architecture).
bool refusals_supported();

// Installs a seccomp filter that makes the chosen system calls fail, for the
// rest of this (child) process and what it executes.
bool install_refusals(unsigned refusals);

struct RunOptions {
    bool empty_argv = false;                      // start with no program name at all
    std::optional<unsigned long> max_open_files;  // RLIMIT_NOFILE of the child
    std::optional<unsigned long> max_memory;      // RLIMIT_AS of the child, in bytes
    std::optional<unsigned long> max_file_size;   // RLIMIT_FSIZE of the child, in bytes
    bool unprivileged = false;                    // when run as root, start the tool as nobody
    unsigned refusals = 0;                        // Refusal bits
    std::optional<std::size_t> close_report_after;  // read this much of the report, then close the pipe
    bool close_input = false;   // start with standard input closed
    bool close_output = false;  // start with standard output closed (the report is then read as empty)
};

struct RunResult {
    std::string out;       // everything written to standard output
    int exit_status = -1;  // -1 when the child did not exit normally
    int signal = 0;        // the signal that ended the child, if one did
    long peak_rss_kib = 0;
};

// A started tool: its process and the read end of its standard output.
struct RunningTool {
    int pid = -1;
    int out = -1;
    std::optional<std::size_t> close_report_after;
};

RunningTool start_tool(const std::filesystem::path& dir, const std::vector<std::string>& args,
                       const RunOptions& options = {});

// Waits until process `pid` holds a file under `dir` open for writing, then
// stops it (SIGSTOP) while that file is still open. False when the process
// ended or closed every such file first. With `name_prefix`, only a file
// whose name begins with it counts (an unnamed file has none).
bool stop_while_writing(int pid, const std::filesystem::path& dir, std::string_view name_prefix = {});

// The process named `program` (as /proc shows its name) that holds a file
// under `dir` open for writing, or -1.
int find_writer(const std::filesystem::path& dir, const std::string& program);

// Reads what the tool has written to standard output so far, without waiting.
std::string read_available(const RunningTool& tool);

// Reads the rest of the tool's output, appended to what the caller already
// read from it, and waits for it to end.
RunResult finish_tool(const RunningTool& tool, std::string already_read = {});

RunResult run_tool(const std::filesystem::path& dir, const std::vector<std::string>& args,
                   const RunOptions& options = {});

// Runs `command` (a program and its arguments) in `dir` with a terminal of
// its own, as a user at a console would; `out` is what the terminal showed,
// with its escape sequences and carriage returns removed.
RunResult run_in_terminal(const std::filesystem::path& dir, const std::vector<std::string>& command);

// The same, started: `out` is the terminal's input, for keys such as Ctrl-C.
// finish_in_terminal waits for the command and reads the terminal log.
RunningTool start_in_terminal(const std::filesystem::path& dir, const std::vector<std::string>& command);
RunResult finish_in_terminal(const RunningTool& terminal, const std::filesystem::path& dir);

// What the terminal of a command started in `dir` has shown so far, as
// run_in_terminal returns it.
std::string shown_in_terminal(const std::filesystem::path& dir);

// Writes `keys` to the terminal's input, as typed ("\r" for Enter); nothing
// when the terminal has ended.
void type_into_terminal(const RunningTool& terminal, std::string_view keys);

// True while a started tool or terminal has not ended.
bool is_running(const RunningTool& tool);

// The command that starts the program under test: the launcher, if any,
// then the program.
std::vector<std::string> tool_command();

}  // namespace s3unpack::testing
