// The console window that the program may have to itself. Explorer gives a
// console program started by a double click, or by dropping files onto it, a
// window of its own that closes the moment the program ends; in such a
// window the program says where the files went and waits for Enter. In a
// terminal, a pipe or a file, nothing is added.
#pragma once

#include "package/run_tally.h"

namespace s3unpack {

// What the console says about the program: how many processes share it (0
// when there is no console) and whether standard output is that console.
struct ConsoleView {
    unsigned long processes = 0;
    bool output_is_console = false;
};

// The window is the program's own when no other process (such as a shell)
// shares its console, and it shows only when the report goes to it.
constexpr bool owns_console_window(const ConsoleView& console) {
    return console.processes == 1 && console.output_is_console;
}

// In a window of its own, adds the closing lines (closing_lines.h) after the
// report, for the run that `tally` counted or, with none, after the usage
// line; then a prompt, and waits for Enter, the end of the console's input
// or an interrupt. Anywhere else, and on POSIX systems, does nothing.
void hold_window_if_own(const RunTally* tally);

}  // namespace s3unpack
