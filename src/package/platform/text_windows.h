// Text on Windows: the tool holds names and report lines as UTF-8, the wide
// Win32 calls and the console take UTF-16; and whether a handle is a
// console. Shared by the writer, the report and the console window.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace s3unpack {

// What a conversion does with what is not valid in its source encoding.
enum class Invalid {
    refuse,   // the conversion fails: a name that cannot be written as reported
    replace,  // each such unit shows as the replacement character
};

// `utf8` as UTF-16; nothing when it cannot be converted.
std::optional<std::wstring> to_utf16(std::string_view utf8, Invalid invalid);

// `utf16` as UTF-8, an unpaired surrogate as the replacement character;
// nothing when it cannot be converted.
std::optional<std::string> to_utf8(std::wstring_view utf16);

// True when `handle` is a console (standard output, say, when it is not
// redirected).
bool is_console(HANDLE handle);

}  // namespace s3unpack
