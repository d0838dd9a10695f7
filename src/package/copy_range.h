// Copying one entry's range of the package into its staged file: the same
// loop on every platform, over the platform's read and write steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/failure.h"
#include "platform/output_disk.h"
#include "platform/source_range.h"

namespace s3unpack {

// The one fixed buffer that every copy goes through: large enough that each
// read and write is worth its call, small enough that memory does not grow
// with the entry.
inline constexpr std::size_t copy_buffer_size = std::size_t{1} << 20;

// Told how far each copy has got, a piece at a time, by a window of the
// program's own that shows a long one's progress.
class CopyWatch {
public:
    // `done` of the copy's `length` bytes are copied: 0 as it starts, then
    // after each piece, `length` last when it is whole.
    virtual void copied(std::uint64_t done, std::uint64_t length) = 0;

protected:
    ~CopyWatch() = default;
};

// Copies every byte of `source` to the end of `staged`, telling `watch`,
// when there is one, how far it has got: Failure::none, or
// not_in_package when the package ends before the range does,
// package_unread when it cannot be read, or why the staged file could not
// take the bytes.
Failure copy_range(const SourceRange& source, disk::StagedFile& staged, CopyWatch* watch);

}  // namespace s3unpack
