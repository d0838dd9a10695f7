// UTF-8 as the tool reads names and paths: which bytes make a well-formed
// character.
#pragma once

#include <cstddef>
#include <string_view>

namespace s3unpack {

// The length of the well-formed UTF-8 character that starts at `at` in
// `text` (1 for an ASCII byte), or 0 when none starts there: a byte that
// cannot lead one, a sequence cut short, an overlong form, a surrogate or a
// value past U+10FFFF. `at` is below the text's size.
std::size_t utf8_length_at(std::string_view text, std::size_t at);

// The code point of the well-formed character of `length` bytes (as
// utf8_length_at gives it) that starts at `at` in `text`.
char32_t utf8_code_point_at(std::string_view text, std::size_t at, std::size_t length);

// Whether all of `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace s3unpack
