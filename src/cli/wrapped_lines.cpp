#include "wrapped_lines.h"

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
// columns.
void append_wrapped(std::string& out, std::string_view line, std::size_t room) {
    const std::size_t indent = line.find_first_not_of(' ') == std::string_view::npos ? 0 : line.find_first_not_of(' ');
    const std::size_t hanging = indent + 2 < room / 2 ? indent + 2 : 0;
    std::size_t start = 0;
    std::size_t lead = 0;  // the columns of indent before the piece at `start`
    while (start < line.size()) {
        std::size_t used = lead;
        std::size_t at = start;
        const std::size_t first_break = start == 0 ? indent : start;  // no break inside the indent
        std::size_t last_space = std::string_view::npos;
        while (at < line.size()) {
            const Character c = character_at(line, at);
            if (used + c.columns > room) {
                break;
            }
            if (line[at] == ' ' && at > first_break) {
                last_space = at;
            }
            used += c.columns;
            at += c.bytes;
        }
        if (at >= line.size()) {
            out.append(lead, ' ').append(line.substr(start));
            return;
        }
        std::size_t end = at;
        std::size_t next = at;
        if (line[at] == ' ' && at > first_break) {
            last_space = at;
        }
        if (last_space != std::string_view::npos) {
            end = last_space;
            next = line.find_first_not_of(' ', last_space);
        }
        if (end == start) {
            end = next = start + character_at(line, start).bytes;  // nothing fits beside the indent: one character
        }
        out.append(lead, ' ').append(line.substr(start, end - start));
        if (next == std::string_view::npos) {
            return;  // only spaces were left
        }
        out.push_back('\n');
        start = next;
        lead = hanging;
    }
}

}  // namespace

std::size_t columns_of(std::string_view text) {
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Character c = character_at(text, at);
        columns += c.columns;
        at += c.bytes;
    }
    return columns;
}

std::string wrapped_lines(std::string_view text, std::size_t width) {
    if (width < narrowest) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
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
