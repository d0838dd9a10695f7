// A name as the report shows it.
#pragma once

#include <string>
#include <string_view>

namespace s3unpack {

// `name` with each control byte (below 0x20, and 0x7F) written out as
// "\n", "\r", "\t" or "\xHH" (two lower-case hexadecimal digits), so that
// no name can end a report line or reach a terminal as a command. Every
// other byte, UTF-8 included, is shown as it is; the file's name on disk is
// the name as given.
std::string shown_name(std::string_view name);

// Appends `name` to `out` as shown_name shows it.
void append_shown_name(std::string& out, std::string_view name);

}  // namespace s3unpack
