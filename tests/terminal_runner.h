// Runs a command with a terminal of its own, as a user at a console would,
// through script (util-linux), which logs what the terminal shows beside the
// command's folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tool_runner.h"

namespace s3unpack::testing {

// Runs `command` (a program and its arguments) in `dir` with a terminal of
// its own; `out` is what the terminal showed, with its escape sequences and
// carriage returns removed.
RunResult run_in_terminal(const std::filesystem::path& dir, const std::vector<std::string>& command);

// The same, started: `out` is the terminal's input, for keys such as Ctrl-C.
// finish_in_terminal waits for the command and reads the terminal log.
// A command that has not ended within a minute, the last resort against one
// that hangs, is ended then (by SIGKILL).
RunningTool start_in_terminal(const std::filesystem::path& dir, const std::vector<std::string>& command);
RunResult finish_in_terminal(const RunningTool& terminal, const std::filesystem::path& dir);

// The titles that the command gave the terminal so far (OSC 0 and OSC 2,
// each ended by BEL or ST), in order.
std::vector<std::string> terminal_titles(const std::filesystem::path& dir);

// What the terminal of a command started in `dir` has shown so far, as
// run_in_terminal returns it.
std::string shown_in_terminal(const std::filesystem::path& dir);

// The command that has cmd, the Windows shell, run `line` (through the
// launcher of the program under test, as that program runs), as a user types
// it at a console: `cmd /c line`.
std::vector<std::string> through_cmd(std::string_view line);

// Writes `keys` to the terminal's input, as typed ("\r" for Enter); nothing
// when the terminal has ended.
void type_into_terminal(const RunningTool& terminal, std::string_view keys);

// Whether the terminal echoes what is typed itself, as it does until a
// program on it takes its input raw (as Wine's console does); true too
// while the command has not started.
bool terminal_echoes(const RunningTool& terminal);

}  // namespace s3unpack::testing
