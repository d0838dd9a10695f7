// The console on Windows. GetConsoleProcessList counts the processes
// attached to the console; the console's input is CONIN$, whatever standard
// input is.
#include <windows.h>

#include <algorithm>
#include <iterator>

#include "package/platform/console.h"
#include "win32.h"

namespace s3unpack {

// Gives the rest of the program the console's state and input: who shares it, its width and title,
// and a wait for Enter. The input functions all work on one record, which owns the handle from
// open_console_input and closes it when end_record deletes it. The output queries ask for the
// standard output handle afresh at each call, so they need no record. Failures come back as null,
// nothing, false or zero.
struct ConsoleInput {
    Handle handle;
};

void end_record(ConsoleInput* input) noexcept { delete input; }

ConsoleView view_console() {
    ConsoleView console;
    DWORD ids[2];
    // With more than two processes attached, the call stores no ids but still returns the full
    // count, so two slots are enough; zero means it failed.
    console.processes = GetConsoleProcessList(ids, 2);
    console.output_is_console = is_console(GetStdHandle(STD_OUTPUT_HANDLE));
    return console;
}

ConsoleInputHandle open_console_input() {
    // Write access is there for FlushConsoleInputBuffer, which needs it; reading alone would do
    // for the mode and the reads.
    Handle handle(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
    if (!handle) {
        return nullptr;
    }
    return ConsoleInputHandle(new ConsoleInput{std::move(handle)});
}

std::optional<unsigned long> console_input_mode(ConsoleInput& input) {
    DWORD mode = 0;
    if (!GetConsoleMode(input.handle.get(), &mode)) {
        return std::nullopt;
    }
    return mode;
}

bool set_console_input_mode(ConsoleInput& input, unsigned long mode) {
    return SetConsoleMode(input.handle.get(), static_cast<DWORD>(mode)) != FALSE;
}

void flush_console_input(ConsoleInput& input) { FlushConsoleInputBuffer(input.handle.get()); }

// Ctrl-C may cut a read short, with nothing read, while its handler ends the
// process on a thread of its own; the wait goes on, a tenth of a second
// between such reads, until then.
void wait_for_enter(ConsoleInput& input) {
    wchar_t typed[256];
    for (;;) {
        DWORD got = 0;
        if (!ReadConsoleW(input.handle.get(), typed, static_cast<DWORD>(std::size(typed)), &got, nullptr)) {
            if (GetLastError() != ERROR_OPERATION_ABORTED) {
                return;
            }
            got = 0;
        }
        const wchar_t* const begin = typed;
        const wchar_t* const end = typed + got;
        // A line longer than 256 units arrives in pieces, so a read without a line end just leads
        // to the next one.
        if (std::find_if(begin, end, [](wchar_t c) { return c == L'\r' || c == L'\n'; }) != end) {
            return;
        }
        if (got == 0) {
            Sleep(100);
        }
    }
}

std::size_t console_width() {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &screen) || screen.dwSize.X <= 0) {
        return 0;
    }
    return static_cast<std::size_t>(screen.dwSize.X);
}

std::optional<std::string> console_title() {
    wchar_t title[1024];
    // An empty title also returns 0, so the last error is cleared first to tell it from a failure.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetConsoleTitleW(title, static_cast<DWORD>(std::size(title)));
    if (length == 0 && GetLastError() != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return to_utf8(std::wstring_view(title, std::min<std::size_t>(length, std::size(title) - 1)));
}

void set_console_title(std::string_view title) {
    if (const std::optional<std::wstring> wide = to_utf16(title, Invalid::replace)) {
        SetConsoleTitleW(wide->c_str());
    }
}

std::optional<std::string> working_directory() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring wide(size, L'\0');
    const DWORD length = size == 0 ? 0 : GetCurrentDirectoryW(size, wide.data());
    // The first call counts the terminator, the second does not: for C:\dir, size is 7 and length
    // 6. A length of size or more means the directory changed to a longer one in between.
    if (length == 0 || length >= size) {
        return std::nullopt;
    }
    return to_utf8(std::wstring_view(wide.data(), length));
}

}  // namespace s3unpack
