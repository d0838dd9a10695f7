// Windows matches a file name without letter case, by a table that maps each
// UTF-16 unit to its upper case: the invariant locale's upper case is that
// mapping, one unit for one, so the name keeps its length. A character
// outside the Basic Multilingual Plane (a surrogate pair) has no entry in
// that table and is matched as it is.
#include <windows.h>

#include "package/platform/letter_case.h"
#include "win32.h"

namespace s3unpack {

namespace {

bool is_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Maps `size` units at `text` to upper case in place; leaves them as they
// are when the system cannot.
void to_upper_case(wchar_t* text, std::size_t size) {
    std::wstring upper(size, L'\0');
    const int length = static_cast<int>(size);
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text, length, upper.data(), length, nullptr, nullptr,
                      0) == length) {
        upper.copy(text, size);
    }
}

}  // namespace

std::string in_one_case(std::string_view name) {
    std::optional<std::wstring> wide = to_utf16(name, Invalid::refuse);
    if (!wide) {
        return std::string(name);
    }
    std::wstring& text = *wide;
    // Each run of units between surrogates, mapped as one.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = start;
        while (end < text.size() && !is_surrogate(text[end])) {
            ++end;
        }
        if (end > start) {
            to_upper_case(text.data() + start, end - start);
        }
        for (start = end; start < text.size() && is_surrogate(text[start]); ++start) {
        }
    }
    return to_utf8(text).value_or(std::string(name));
}

}  // namespace s3unpack
