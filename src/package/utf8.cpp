#include "utf8.h"

#include <algorithm>
#include <iterator>

namespace s3unpack {

namespace {

// The well-formed UTF-8 sequences of more than one byte, by their lead
// byte: how long each is, and the range its second byte must fall in, which
// rules out overlong forms, surrogates and values past U+10FFFF. Every later
// byte is 0x80 to 0xBF.
struct Sequence {
    unsigned char first_lead;
    unsigned char last_lead;
    std::size_t length;
    unsigned char low;
    unsigned char high;
};
constexpr Sequence sequences[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF},  // U+0080 to U+07FF
    {0xE0, 0xE0, 3, 0xA0, 0xBF},  // U+0800 to U+0FFF
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},  // up to U+D7FF: no surrogate
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},  // from U+10000
    {0xF1, 0xF3, 4, 0x80, 0xBF},
    {0xF4, 0xF4, 4, 0x80, 0x8F},  // up to U+10FFFF
};

}  // namespace

std::size_t utf8_length_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return 1;
    }
    const Sequence* const sequence =
        std::find_if(std::begin(sequences), std::end(sequences),
                     [lead](const Sequence& s) { return lead >= s.first_lead && lead <= s.last_lead; });
    if (sequence == std::end(sequences) || text.size() - at < sequence->length) {
        return 0;
    }
    for (std::size_t i = 1; i < sequence->length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (byte < (i == 1 ? sequence->low : 0x80) || byte > (i == 1 ? sequence->high : 0xBF)) {
            return 0;
        }
    }
    return sequence->length;
}

char32_t utf8_code_point_at(std::string_view text, std::size_t at, std::size_t length) {
    constexpr unsigned char lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t value = static_cast<unsigned char>(text[at]) & lead_bits[length];
    for (std::size_t i = 1; i < length; ++i) {
        value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    return value;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_length_at(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

}  // namespace s3unpack
