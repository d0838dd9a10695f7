// Copying one entry's range of the package into an open output file. Each
// platform's copy takes that platform's own kind of open file, and is
// declared for its writer alone: copy_range_posix.h, copy_range_windows.h.
#pragma once

#include <cstddef>

namespace s3unpack {

// The fixed buffer that a copy goes through where it is not done in the
// kernel: large enough that each read and write is worth its call, small
// enough that memory does not grow with the entry and the buffer stays in
// the processor's cache (1 MiB measured faster than 256 KiB and 4 MiB).
inline constexpr std::size_t copy_buffer_size = std::size_t{1} << 20;

}  // namespace s3unpack
