#include "wrapped_lines.h"

#include <algorithm>

#include "package/utf8.h"

namespace s3unpack {

namespace {

constexpr std::size_t narrowest = 20;

bool is_wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The bytes of the character at `at`, and its columns: a byte that starts no
// well-formed character takes one column, as it is shown in its place.
struct Character {
    std::size_t bytes = 1;
    std::size_t columns = 1;
};

Character character_at(std::string_view text, std::size_t at) {
    const std::size_t length = utf8_length_at(text, at);
    if (length == 0) {
        return {};
    }
    return {length, is_wide(utf8_code_point_at(text, at, length)) ? std::size_t{2} : std::size_t{1}};
}

// Appends `line` (without its line end) to `out`, broken to fit `room`
// columns: each piece of it ends at the last space that fits, or is cut
// where it is full when no space fits; the spaces at a break go.
void append_wrapped(std::string& out, std::string_view line, std::size_t room) {
    const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    std::string_view rest = line.substr(indent);  // starts with a character that is not a space
    std::size_t lead = indent;
    for (;;) {
        std::size_t used = lead;
        std::size_t at = 0;
        std::size_t last_space = std::string_view::npos;
        while (at < rest.size()) {
            if (rest[at] == ' ') {
                last_space = at;
            }
            const Character c = character_at(rest, at);
            if (used + c.columns > room) {
                break;
            }
            used += c.columns;
            at += c.bytes;
        }
        out.append(lead, ' ');
        if (at == rest.size()) {
            out.append(rest);
            return;
        }
        // Nothing fits beside the lead: one character, so that each row
        // takes some.
        const std::size_t end = last_space != std::string_view::npos ? last_space
                                : at != 0                           ? at
                                                                    : character_at(rest, 0).bytes;
        out.append(rest.substr(0, end));
        const std::size_t next = rest.find_first_not_of(' ', end);
        if (next == std::string_view::npos) {
            return;  // only spaces were left
        }
        out.push_back('\n');
        rest.remove_prefix(next);
        lead = indent + 2;
    }
}

}  // namespace

std::string wrapped_lines(std::string_view text, std::size_t width) {
    if (width < narrowest) {
        return std::string(text);
    }
    std::string out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        append_wrapped(out, text.substr(0, end), width - 1);
        if (end == std::string_view::npos) {
            break;
        }
        out.push_back('\n');
        text.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace s3unpack
