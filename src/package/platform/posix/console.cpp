// On POSIX systems a program does not get a window that closes when it ends:
// a terminal that started it stays open, so there is no console to ask and
// no input to hold.
#include <unistd.h>

#include <climits>

#include "package/platform/console.h"

namespace s3unpack {

struct ConsoleInput {};

void end_record(ConsoleInput* input) noexcept { delete input; }

ConsoleView view_console() { return {}; }

ConsoleInputHandle open_console_input() { return nullptr; }

std::optional<unsigned long> console_input_mode(ConsoleInput&) { return std::nullopt; }

bool set_console_input_mode(ConsoleInput&, unsigned long) { return false; }

void flush_console_input(ConsoleInput&) {}

void wait_for_enter(ConsoleInput&) {}

std::size_t console_width() { return 0; }

std::optional<std::string> console_title() { return std::nullopt; }

void set_console_title(std::string_view) {}

std::optional<std::string> working_directory() {
    char path[PATH_MAX];
    if (getcwd(path, sizeof path) == nullptr) {
        return std::nullopt;
    }
    return std::string(path);
}

}  // namespace s3unpack
