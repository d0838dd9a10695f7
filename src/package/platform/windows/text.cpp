// UTF-8 and UTF-16 through the system's own conversions, each asked first
// for the size it needs and then to fill exactly that.
#include "win32.h"

#include <climits>
#include <cstddef>

namespace s3unpack {

namespace {

// Runs `convert(into, room)` once for the size and once to fill a string of
// that size. An empty source gives an empty string.
template <typename Text, typename Convert>
std::optional<Text> converted(std::size_t source_size, Convert convert) {
    if (source_size == 0) {
        return Text();
    }
    if (source_size > INT_MAX) {
        return std::nullopt;
    }
    const int needed = convert(nullptr, 0);
    if (needed <= 0) {
        return std::nullopt;
    }
    Text text(static_cast<std::size_t>(needed), typename Text::value_type{});
    convert(text.data(), needed);
    return text;
}

}  // namespace

std::optional<std::wstring> to_utf16(std::string_view utf8, Invalid invalid) {
    const DWORD flags = invalid == Invalid::refuse ? MB_ERR_INVALID_CHARS : 0;
    return converted<std::wstring>(utf8.size(), [&](wchar_t* into, int room) {
        return MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()), into, room);
    });
}

std::optional<std::string> to_utf8(std::wstring_view utf16) {
    return converted<std::string>(utf16.size(), [&](char* into, int room) {
        return WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), into, room, nullptr,
                                   nullptr);
    });
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != FALSE;
}

}  // namespace s3unpack
