// The report on Windows. A console shows the bytes that a program writes in
// its own output code page, and the C runtime's stdio shows UTF-8 text as
// mojibake there even after the code page is changed. So when standard
// output is a console, the report goes to it as UTF-16 through
// WriteConsoleW, which leaves the console's settings as they were; otherwise
// (a file, a pipe) it goes through stdio in text mode, bytes unchanged and
// lines ended with CR LF.
#include <windows.h>

#include <cstdio>
#include <string>

#include "package/platform/report.h"
#include "win32.h"

namespace s3unpack {

namespace {

// The console that standard output is, or nothing.
HANDLE output_console() {
    static const HANDLE console = [] {
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        return is_console(out) ? out : nullptr;
    }();
    return console;
}

// The text as UTF-16 with CR LF line ends; a byte that is not UTF-8 shows as
// the replacement character.
std::wstring console_text(std::string_view text) {
    std::string lines;
    lines.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == '\n') {
            lines += '\r';
        }
        lines += c;
    }
    return to_utf16(lines, Invalid::replace).value_or(std::wstring());
}

}  // namespace

void report(std::string_view text) {
    const HANDLE console = output_console();
    if (console == nullptr) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    const std::wstring wide = console_text(text);
    const wchar_t* at = wide.data();
    DWORD left = static_cast<DWORD>(wide.size());
    while (left > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(console, at, left, &written, nullptr) || written == 0) {
            return;
        }
        at += written;
        left -= written;
    }
}

void flush_report() {
    if (output_console() == nullptr) {
        std::fflush(stdout);
    }
}

}  // namespace s3unpack
