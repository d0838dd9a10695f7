/*
 * Judges a name by its text alone, refusing a rooted one, a drive prefix or a ".." part, with both
 * slashes as separators on every platform.
 */
#include "entry_scan.h"

namespace s3unpack {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool is_confined_name(std::string_view name) {
    if (!name.empty() && is_separator(name[0])) {
        return false;  // rooted: "/x", "\x", "\\server\share"
    }
    if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') {
        return false;  // drive: "C:x", "c:\x"
    }
    std::size_t start = 0;
    // At start == size the part is empty, as after "a/", and substr still accepts that start.
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end])) {
            ++end;
        }
        // Only a whole part counts: "a/../b" is refused, "a..b" passes.
        if (name.substr(start, end - start) == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace s3unpack
