// The console window that the program may have to itself. Explorer gives a
// console program started by a double click, or by dropping files onto it, a
// window of its own that closes the moment the program ends; in such a
// window the program says what happened to the folder and waits for Enter.
// In a terminal, a pipe or a file, nothing is added.
#pragma once

#include <memory>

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

// A console window of the program's own, found at the start of the run.
// Defined by each platform.
struct OwnWindow;

struct OwnWindowRelease {
    void operator()(OwnWindow* window) const noexcept;
};

using OwnWindowHandle = std::unique_ptr<OwnWindow, OwnWindowRelease>;

// At the start of the run: the window, when it is the program's own; empty
// anywhere else, and on POSIX systems. The window stays the program's own
// for the run, whoever attaches to the console later.
OwnWindowHandle claim_own_window();

// In a window of its own (`window` not empty): adds the closing lines
// (closing_lines.h) after the report, for the run that `tally` counted or,
// with none, after the usage line; then a prompt, and waits for Enter, the
// end of the console's input or an interrupt. With an empty `window` it does
// nothing.
void hold_own_window(OwnWindowHandle window, const RunTally* tally);

}  // namespace s3unpack
