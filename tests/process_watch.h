// Watches a running process through /proc: what it holds open, and whether
// it has ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tool_runner.h"

namespace s3unpack::testing {

// True while process `pid` has not ended (it may be stopped).
bool is_running(int pid);

// True while process `pid` holds a file under `dir` open for writing (an
// unnamed one too); with `name_prefix`, only a file whose name begins with it
// counts (an unnamed file has none).
bool writes_in(int pid, const std::filesystem::path& dir, std::string_view name_prefix = {});

// How many bytes process `pid` has written so far, by any call that writes
// (to files, pipes, and copies within the kernel), or 0 when there is no
// such process.
std::uint64_t bytes_written(int pid);

// Waits until the tool has written `bytes` or more, reading its report into
// `report` meanwhile, so that a full pipe does not hold it up: false when it
// ended first (or did not write them within a minute, the last resort).
bool wait_until_written(const RunningTool& tool, std::uint64_t bytes, std::string& report);

// Runs the tool to its end, reading its report: the most that it was seen
// to have written, and how it ended.
std::pair<std::uint64_t, RunResult> run_measuring_writes(const std::filesystem::path& cwd,
                                                         const std::vector<std::string>& args,
                                                         const RunOptions& options);

// True while process `pid` is stopped.
bool is_stopped(int pid);

// True while process `pid` has `file` open.
bool holds_open(int pid, const std::filesystem::path& file);

// Waits until process `pid` holds a file under `dir` open for writing, then
// stops it (SIGSTOP) while that file is still open. False when the process
// ended or closed every such file first. With `name_prefix`, only a file
// whose name begins with it counts (an unnamed file has none).
bool stop_while_writing(int pid, const std::filesystem::path& dir, std::string_view name_prefix = {});

// A run of the tool in `cwd`, made afresh to hold `before`, that is sent
// `signal` while it writes: it is stopped at each of its writes, and at the
// first where it holds a file under `cwd` open for writing (with
// `name_prefix`, one whose name begins with it) the signal is sent. The run,
// or empty when it never held such a file.
std::optional<RunResult> run_signalled_while_writing(const std::filesystem::path& cwd, const Files& before,
                                                     const std::vector<std::string>& args,
                                                     const RunOptions& options, int signal,
                                                     std::string_view name_prefix = {});

// The process named `program` (as /proc shows its name) among the test
// program's descendants, or else among the other processes it started (a
// program that Wine starts apart from its parent), that holds a file under
// `dir` open for writing, or -1.
int find_writer(const std::filesystem::path& dir, const std::string& program);

// The process `root` and its descendants, parents first.
std::vector<int> process_tree(int root);

}  // namespace s3unpack::testing
