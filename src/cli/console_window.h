// The console window that the program may have to itself. Explorer gives a
// console program started by a double click, or by dropping files onto it, a
// window of its own that closes the moment the program ends; in such a
// window a click does not pause the run, and at its end the program says
// what happened to the folder and waits for Enter. In a terminal, a pipe or
// a file, nothing is added and nothing is changed.
#pragma once

#include "package/copy_range.h"
#include "package/platform/console.h"
#include "package/platform/owned.h"
#include "package/run_tally.h"

namespace s3unpack {

// The window is the program's own when no other process (such as a shell)
// shares its console, and it shows only when the report goes to it.
constexpr bool owns_console_window(const ConsoleView& console) {
    return console.processes == 1 && console.output_is_console;
}

// The bits of a Windows console's input mode that QuickEdit touches. With
// QuickEdit on, a click into the window starts a selection, and the
// program's next write waits until the selection ends. The QuickEdit and
// insert bits count only together with the extended-flags bit: a mode read
// without it says nothing of them, and only a mode set with it turns them
// off.
inline constexpr unsigned long insert_mode = 0x0020;      // ENABLE_INSERT_MODE
inline constexpr unsigned long quick_edit_mode = 0x0040;  // ENABLE_QUICK_EDIT_MODE
inline constexpr unsigned long extended_flags = 0x0080;   // ENABLE_EXTENDED_FLAGS

// The input mode for the run: `mode` with QuickEdit off and the rest kept;
// insert mode, when `mode` does not say, on, as a console window starts.
constexpr unsigned long without_quick_edit(unsigned long mode) {
    const unsigned long insert = (mode & extended_flags) != 0 ? mode & insert_mode : insert_mode;
    return (mode & ~(quick_edit_mode | insert_mode)) | extended_flags | insert;
}

// The input mode to go back to after the run: `saved`, as it was read
// before it; when it did not say what QuickEdit and insert mode were, both
// on, as a console window starts, so that the closing lines can be selected
// and copied.
constexpr unsigned long restored_mode(unsigned long saved) {
    return (saved & extended_flags) != 0 ? saved : saved | extended_flags | quick_edit_mode | insert_mode;
}

// A console window of the program's own, found at the start of the run,
// with the input mode it had then (console_window.cpp); when it ends, the
// window gets its input mode back, if the run changed it.
struct OwnWindow;
void end_record(OwnWindow* window) noexcept;
using OwnWindowHandle = Held<OwnWindow>;

// At the start of the run: when the window is the program's own, turns
// QuickEdit off in its input mode, so that a click does not pause the run,
// and keeps the mode it had; empty anywhere else, and on POSIX systems. The
// window stays the program's own for the run, whoever attaches to the
// console later. (An interrupt ends the process from its handler with the
// mode as it is: a window of the program's own closes with the process.)
OwnWindowHandle claim_own_window();

// What a window of the program's own is told of each copy, to show a long
// copy's progress in its title.
CopyWatch* copy_watch(OwnWindow& window);

// In a window of its own (`window` not empty): gives the window its input
// mode back, then adds the closing lines (closing_lines.h) after the report,
// for the run that `tally` counted or, with none, after the usage line; then
// a prompt, and waits for Enter, the end of the console's input or an
// interrupt. The window's lines are broken between words to fit the
// console's width, and a title that a copy's progress changed is given
// back. With an empty `window` it does nothing.
void hold_own_window(OwnWindowHandle window, const RunTally* tally);

}  // namespace s3unpack
