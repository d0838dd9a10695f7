#include "shown_text.h"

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

Piece piece_at(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        return {1, byte < 0x20 || byte == 0x7F};
    }
    const std::size_t length = utf8_length_at(text, at);
    if (length == 0) {
        return {1, byte <= 0x9F};  // outside UTF-8, 0x80 to 0x9F is a C1 control
    }
    // U+0080 to U+009F: C2 followed by 80 to 9F.
    return {length, byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F};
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
