// The console that the program runs in, as the window of its own uses it
// (src/cli/console_window.h), one implementation per platform
// (posix/console.cpp, windows/console.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "owned.h"

namespace s3unpack {

// What the console says about the program: how many processes share it (0
// when there is no console) and whether standard output is that console.
struct ConsoleView {
    unsigned long processes = 0;
    bool output_is_console = false;
};

// Asks the console now. POSIX systems have none to ask.
ConsoleView view_console();

// The console's input, whatever standard input is, held open. Defined by
// each platform.
struct ConsoleInput;
void end_record(ConsoleInput* input) noexcept;
using ConsoleInputHandle = Held<ConsoleInput>;

// Opens the console's input; empty when it cannot be opened.
ConsoleInputHandle open_console_input();

// The input's mode, or nothing when it cannot be read.
std::optional<unsigned long> console_input_mode(ConsoleInput& input);

// Sets the input's mode; false when it could not.
bool set_console_input_mode(ConsoleInput& input, unsigned long mode);

// Drops the keys typed so far.
void flush_console_input(ConsoleInput& input);

// Reads until Enter comes; a read that fails (the input has ended, the
// console is gone) ends the wait, and so does an interrupt, which ends the
// process.
void wait_for_enter(ConsoleInput& input);

// How many columns the console's lines have, where it moves on to the next
// row by itself; 0 when it cannot be told.
std::size_t console_width();

// The console window's title, in UTF-8; nothing when it cannot be read.
std::optional<std::string> console_title();

// Sets the console window's title to `title`, in UTF-8.
void set_console_title(std::string_view title);

// The working directory in UTF-8, or nothing when it cannot be read.
std::optional<std::string> working_directory();

}  // namespace s3unpack
