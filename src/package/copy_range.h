// Copying one entry's range of the package into its staged file: the same
// loop on every platform, over the platform's read and write steps.
#pragma once

#include <cstddef>

#include "platform/failure.h"
#include "platform/output_disk.h"
#include "platform/source_range.h"

namespace s3unpack {

// The one fixed buffer that every copy goes through: large enough that each
// read and write is worth its call, small enough that memory does not grow
// with the entry.
inline constexpr std::size_t copy_buffer_size = std::size_t{1} << 20;

// Copies every byte of `source` to the end of `staged`: Failure::none, or
// not_in_package when the package ends before the range does,
// package_unread when it cannot be read, or why the staged file could not
// take the bytes.
Failure copy_range(const SourceRange& source, disk::StagedFile& staged);

}  // namespace s3unpack
