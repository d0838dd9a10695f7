// The report: the tool's lines on standard output.
#pragma once

#include <string_view>

namespace s3unpack {

// Appends `text` to the report, '\n' ending a line. On a terminal the
// characters of UTF-8 names show as written; redirected to a file or a pipe,
// the bytes go out unchanged (with CR LF line ends on Windows, like any
// console program there).
void report(std::string_view text);

// Makes everything reported so far visible, such as a progress text before
// a long copy.
void flush_report();

}  // namespace s3unpack
