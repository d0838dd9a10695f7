// Copying one entry's range of the package into an open output file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output_file.h"

namespace s3unpack {

// The fixed buffer that a copy goes through where it is not done in the
// kernel: large enough that each read and write is worth its call, small
// enough that memory does not grow with the entry and the buffer stays in
// the processor's cache (1 MiB measured faster than 256 KiB and 4 MiB).
inline constexpr std::size_t copy_buffer_size = std::size_t{1} << 20;

// Copies every byte of `source` to `file` at its current position. False on
// a read or write error, and when the package ends before the range does.
#ifdef _WIN32
bool copy_range(const SourceRange& source, void* file);  // a HANDLE open for writing
#else
bool copy_range(const SourceRange& source, int file);

// The same between two descriptors: `length` bytes of `from` at `position`.
bool copy_descriptor_range(int from, std::uint64_t position, std::uint64_t length, int file);
#endif

}  // namespace s3unpack
