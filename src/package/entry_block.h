// The block of memory that one entry's bytes pass through on their way from
// the package to the output file.
#pragma once

#include <cstddef>
#include <memory>

namespace s3unpack {

// Gives a block back the way it was obtained.
struct EntryBlockRelease {
    std::size_t mapped = 0;  // bytes mapped for the block; 0 for a heap block
    void operator()(char* block) const noexcept;
};

using EntryBlock = std::unique_ptr<char[], EntryBlockRelease>;

// A block of at least `size` bytes, uninitialized, obtained for one entry and
// released before the next; empty when the memory at hand is too small.
// Where the platform can, a large block is laid out for the processor's
// large pages, so that filling it costs one page fault per 2 MiB instead of
// one per 4 KiB.
EntryBlock obtain_entry_block(std::size_t size);

}  // namespace s3unpack
