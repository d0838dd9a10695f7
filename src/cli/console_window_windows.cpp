// The console window on Windows. GetConsoleProcessList counts the processes
// attached to the console, and a shell that started the program is one of
// them: a count of 1 at the start means the console was made for the program
// alone, as Explorer makes one for a double click or a dropped file. The
// console's input (CONIN$, whatever standard input is) is held open for the
// run: its mode goes without QuickEdit while the packages are unpacked, and
// back to what it was before the closing lines, and Enter is read from it.
// The closing lines go out through the report.
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "closing_lines.h"
#include "console_window.h"
#include "package/platform/report.h"
#include "package/platform/windows/win32.h"

namespace s3unpack {

namespace {

ConsoleView view_console() {
    ConsoleView console;
    DWORD ids[2];
    console.processes = GetConsoleProcessList(ids, 2);
    console.output_is_console = is_console(GetStdHandle(STD_OUTPUT_HANDLE));
    return console;
}

// The working directory in UTF-8, or "this folder" when it cannot be read.
std::string working_directory() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring wide(size, L'\0');
    const DWORD length = size == 0 ? 0 : GetCurrentDirectoryW(size, wide.data());
    if (length == 0 || length >= size) {
        return "this folder";
    }
    return to_utf8(std::wstring_view(wide.data(), length)).value_or("this folder");
}

// The console's input, whatever standard input is.
Handle open_console_input() {
    return Handle(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
}

// Reads until Enter comes. A read that fails ends the wait: the input has
// ended or the console is gone. Ctrl-C may cut a read short, with nothing
// read, while its handler ends the process on a thread of its own; the wait
// goes on, a tenth of a second between such reads, until then.
void wait_for_enter(const Handle& input) {
    wchar_t typed[256];
    for (;;) {
        DWORD got = 0;
        if (!ReadConsoleW(input.get(), typed, static_cast<DWORD>(std::size(typed)), &got, nullptr)) {
            if (GetLastError() != ERROR_OPERATION_ABORTED) {
                return;
            }
            got = 0;
        }
        const wchar_t* const begin = typed;
        const wchar_t* const end = typed + got;
        if (std::find_if(begin, end, [](wchar_t c) { return c == L'\r' || c == L'\n'; }) != end) {
            return;
        }
        if (got == 0) {
            Sleep(100);
        }
    }
}

}  // namespace

struct OwnWindow {
    Handle input;
    DWORD saved_mode = 0;
    bool mode_changed = false;
};

void end_record(OwnWindow* window) noexcept {
    if (window->mode_changed) {
        SetConsoleMode(window->input.get(), restored_mode(window->saved_mode));
    }
    delete window;
}

OwnWindowHandle claim_own_window() {
    if (!owns_console_window(view_console())) {
        return nullptr;
    }
    OwnWindowHandle window(new OwnWindow{open_console_input()});
    if (!window->input) {
        return nullptr;
    }
    window->mode_changed = GetConsoleMode(window->input.get(), &window->saved_mode) &&
                           SetConsoleMode(window->input.get(), without_quick_edit(window->saved_mode));
    return window;
}

void hold_own_window(OwnWindowHandle window, const RunTally* tally) {
    if (!window) {
        return;
    }
    if (window->mode_changed) {
        SetConsoleMode(window->input.get(), restored_mode(window->saved_mode));
        window->mode_changed = false;
    }
    // Keys pressed while the packages were unpacked do not close the window
    // before its last lines can be read.
    FlushConsoleInputBuffer(window->input.get());
    std::string text = tally ? closing_lines(*tally, working_directory(), S3UNPACK_VERSION) : usage_lines(S3UNPACK_VERSION);
    text += "Press Enter to close this window.";
    report(text);
    wait_for_enter(window->input);
}

}  // namespace s3unpack
