// Text from outside the tool (an entry's name, a package's path, the
// program's name) as the report and the window show it.
#pragma once

#include <string>
#include <string_view>

namespace s3unpack {

// Appends `text` to `out` with each control character written out, so that
// no outside text can end a line, reach a terminal as a command or turn a
// line around for its reader: "\n", "\r" and "\t" for those, "\xHH" (two
// lower-case hexadecimal digits) for every other byte below 0x20 and 0x7F;
// "\xHH" for each byte in UTF-8 of a C1 control (U+0080 to U+009F), of the
// line and paragraph separators U+2028 and U+2029, and of the bidirectional
// controls U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069;
// and "\xHH" for a byte 0x80 to 0x9F that is not part of a well-formed
// UTF-8 character (which an 8-bit terminal takes for a C1 control). Every
// other byte, the rest of UTF-8 and Latin-1 alike, is shown as it is.
void append_shown(std::string& out, std::string_view text);

// `text` as append_shown shows it.
std::string shown(std::string_view text);

}  // namespace s3unpack
