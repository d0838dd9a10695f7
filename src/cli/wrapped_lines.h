// The window's own lines broken between words to fit its width, so that the
// console does not cut a word in two at its edge.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace s3unpack {

// `text` with each line that does not fit in a console `width` columns wide
// (one a character, two for the wide characters of East Asian scripts)
// broken at the last space that fits, the space dropped, and its further
// lines indented two columns more than the line starts. A line is kept one
// column short of the width, where the console moves on to the next line by
// itself; a word longer than that is cut where the line is full. A width
// too narrow to break in (below 20 columns, or unknown as 0) leaves `text`
// as it is.
std::string wrapped_lines(std::string_view text, std::size_t width);

}  // namespace s3unpack
