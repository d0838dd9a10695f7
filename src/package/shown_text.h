// Text from outside the tool (an entry's name, a package's path, the
// program's name) as the report and the window show it.
#pragma once

#include <string>
#include <string_view>

namespace s3unpack {

// Appends `text` to `out` with each control character written out, so that
// no outside text can end a line or reach a terminal as a command: "\n",
// "\r" and "\t" for those, "\xHH" (two lower-case hexadecimal digits) for
// every other byte below 0x20 and 0x7F, for each byte of a C1 control
// (U+0080 to U+009F) in UTF-8, and for a byte 0x80 to 0x9F that is not part
// of a well-formed UTF-8 character (which an 8-bit terminal takes for a C1
// control). Every other byte, the rest of UTF-8 and Latin-1 alike, is shown
// as it is.
void append_shown(std::string& out, std::string_view text);

// `text` as append_shown shows it.
std::string shown(std::string_view text);

}  // namespace s3unpack
