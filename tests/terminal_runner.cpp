#include "terminal_runner.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>

#include "child_process.h"
#include "process_watch.h"
#include "wait_until.h"
#include "package_builder.h"

namespace fs = std::filesystem;

namespace s3unpack::testing {

namespace {

std::string shell_quoted(std::string_view word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// What a terminal shows, without its control sequences: CSI (ESC [ ... final
// byte), OSC (ESC ] ... BEL or ESC \\), other two-byte escapes, and CR.
std::string shown_text(std::string_view log) {
    std::string text;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const char c = log[i];
        if (c == '\r') {
            continue;
        }
        if (c != '\x1b' || i + 1 >= log.size()) {
            text += c;
            continue;
        }
        const char kind = log[++i];
        if (kind == '[') {
            while (i + 1 < log.size() && !(log[i + 1] >= 0x40 && log[i + 1] <= 0x7e)) {
                ++i;
            }
            ++i;
        } else if (kind == ']') {
            while (i + 1 < log.size() && log[i + 1] != '\a' && log[i + 1] != '\x1b') {
                ++i;
            }
            i += i + 1 < log.size() && log[i + 1] == '\x1b' ? 2 : 1;
        }
    }
    return text;
}

fs::path terminal_log(const fs::path& dir) { return dir.parent_path() / (dir.filename().string() + ".terminal-log"); }

}  // namespace

RunningTool start_in_terminal(const fs::path& dir, const std::vector<std::string>& command) {
    std::string line;
    for (const std::string& word : command) {
        if (!line.empty()) {
            line += ' ';
        }
        line += shell_quoted(word);
    }
    // script (util-linux) runs the command on a new pseudo-terminal, passes
    // its own input on to it and copies what it shows into the log; -e
    // passes on the command's exit status; -f keeps the log current while the
    // command runs.
    const std::vector<std::string> script = {"/usr/bin/script", "-q", "-f", "-e", "-c", line,
                                             terminal_log(dir).string()};
    const Child child = start_child(dir, ChildPipe::input, [&script] {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDOUT_FILENO);
        return exec_command(script);
    });
    return {child.pid, child.pipe, std::nullopt, {}};
}

std::string shown_in_terminal(const fs::path& dir) {
    const std::string shown = shown_text(read_file(terminal_log(dir)));
    // script frames the log with a line of its own before and, once the
    // command ended, after it, and ends the terminal's last line with a line
    // break of its own.
    const std::size_t first = shown.find('\n');
    if (first == std::string::npos) {
        return "";
    }
    const std::size_t last = shown.rfind("\nScript done");
    return last == std::string::npos || last < first ? shown.substr(first + 1)
                                                     : shown.substr(first + 1, last - first - 1);
}

std::vector<std::string> terminal_titles(const fs::path& dir) {
    const std::string log = read_file(terminal_log(dir));
    std::vector<std::string> titles;
    for (std::size_t at = log.find("\x1b]"); at != std::string::npos; at = log.find("\x1b]", at + 2)) {
        const std::size_t text = at + 2;
        const std::size_t end = log.find_first_of("\a\x1b", text);
        if (end == std::string::npos) {
            break;
        }
        if (log.compare(text, 2, "0;") == 0 || log.compare(text, 2, "2;") == 0) {
            titles.push_back(log.substr(text + 2, end - text - 2));
        }
    }
    return titles;
}

std::vector<std::string> through_cmd(std::string_view line) {
    std::vector<std::string> command = tool_command();
    command.back() = "cmd";
    command.insert(command.end(), {"/c", std::string(line)});
    return command;
}

void type_into_terminal(const RunningTool& terminal, std::string_view keys) {
    // The terminal may have ended already: writing to its closed input must
    // fail, not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    while (!keys.empty()) {
        const ssize_t written = write(terminal.out, keys.data(), keys.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        keys.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool terminal_echoes(const RunningTool& terminal) {
    // The terminal's modes, as any process of the command that reads from
    // it sees them.
    for (const int process : process_tree(terminal.pid)) {
        const std::string input_path = "/proc/" + std::to_string(process) + "/fd/0";
        const int input = open(input_path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (input < 0) {
            continue;
        }
        termios modes{};
        const bool terminal_input = tcgetattr(input, &modes) == 0;
        close(input);
        if (terminal_input) {
            return (modes.c_lflag & ECHO) != 0;
        }
    }
    return true;
}

RunResult finish_in_terminal(const RunningTool& terminal, const fs::path& dir) {
    if (!wait_until(last_resort, [&] { return has_ended(terminal.pid); }, std::chrono::milliseconds(10))) {
        kill(-terminal.pid, SIGKILL);
        kill(terminal.pid, SIGKILL);
    }
    const int status = wait_for_child(terminal.pid);
    close(terminal.out);
    RunResult result = ended_as(status);
    result.out = shown_in_terminal(dir);
    fs::remove(terminal_log(dir));
    return result;
}

RunResult run_in_terminal(const fs::path& dir, const std::vector<std::string>& command) {
    return finish_in_terminal(start_in_terminal(dir, command), dir);
}

}  // namespace s3unpack::testing
