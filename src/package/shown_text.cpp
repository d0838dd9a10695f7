#include "shown_text.h"

#include <algorithm>
#include <iterator>

#include "utf8.h"

namespace s3unpack {

namespace {

void append_escaped(std::string& out, unsigned char byte) {
    if (byte == '\n') {
        out += "\\n";
    } else if (byte == '\r') {
        out += "\\r";
    } else if (byte == '\t') {
        out += "\\t";
    } else {
        constexpr char digits[] = "0123456789abcdef";
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
}

// The character at `at`: how many bytes it has, and whether they are
// written out or shown as they are.
struct Piece {
    std::size_t length = 1;
    bool written_out = false;
};

// The characters beyond ASCII that are written out, by code point: the C1
// controls, which a terminal takes for commands; and those that make a
// reader see other lines than there are: the line and paragraph separators
// U+2028 and U+2029, at which some viewers break a line, and the
// bidirectional controls, which turn the text after them around.
struct Range {
    char32_t first;
    char32_t last;
};
constexpr Range written_out_characters[] = {
    {0x0080, 0x009F},  // C1 controls
    {0x061C, 0x061C},  // ARABIC LETTER MARK
    {0x200E, 0x200F},  // LEFT-TO-RIGHT MARK, RIGHT-TO-LEFT MARK
    {0x2028, 0x2029},  // LINE SEPARATOR, PARAGRAPH SEPARATOR
    {0x202A, 0x202E},  // the embeddings and overrides, and their end
    {0x2066, 0x2069},  // the isolates, and their end
};

Piece piece_at(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        return {1, byte < 0x20 || byte == 0x7F};
    }
    const std::size_t length = utf8_length_at(text, at);
    if (length == 0) {
        return {1, byte <= 0x9F};  // outside UTF-8, 0x80 to 0x9F is a C1 control
    }
    const char32_t character = utf8_code_point_at(text, at, length);
    return {length, std::any_of(std::begin(written_out_characters), std::end(written_out_characters),
                                [character](const Range& range) {
                                    return character >= range.first && character <= range.last;
                                })};
}

}  // namespace

void append_shown(std::string& out, std::string_view text) {
    // Each run of bytes shown as they are goes in one piece.
    std::size_t run = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Piece piece = piece_at(text, at);
        if (piece.written_out) {
            out.append(text.substr(run, at - run));
            for (std::size_t i = 0; i < piece.length; ++i) {
                append_escaped(out, static_cast<unsigned char>(text[at + i]));
            }
            run = at + piece.length;
        }
        at += piece.length;
    }
    out.append(text.substr(run));
}

std::string shown(std::string_view text) {
    std::string out;
    append_shown(out, text);
    return out;
}

}  // namespace s3unpack
