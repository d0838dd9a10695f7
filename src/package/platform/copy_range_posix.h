// The range copy on POSIX systems, between file descriptors; only the POSIX
// writer uses it.
#pragma once

#include <cstdint>

#include "copy_range.h"
#include "package/source_range.h"

namespace s3unpack {

// Copies every byte of `source` to `file` at its current position. False on
// a read or write error, and when the package ends before the range does.
bool copy_range(const SourceRange& source, int file);

// The same between two descriptors: `length` bytes of `from` at `position`,
// a range that the size of `from` bounds.
bool copy_descriptor_range(int from, std::uint64_t position, std::uint64_t length, int file);

}  // namespace s3unpack
