// Where one entry's bytes are in the package: what the writer copies.
#pragma once

#include <cstdint>
#include <cstdio>

namespace s3unpack {

// The bytes of one entry: `length` bytes of the open package at `position`.
// The copy reads them straight from the package into the output file, a
// fixed amount at a time or in the kernel, so no block of the entry's size
// is ever needed. A range that the package no longer holds whole when it is
// read (it shrank after it was measured) fails the copy.
struct SourceRange {
    std::FILE* package = nullptr;
    std::uint64_t position = 0;
    std::uint64_t length = 0;
    // Which package of the run this is (counted from 1), or 0 when not known.
    // Bytes read ahead of one small entry serve the next ones only within
    // the same package; with 0, every range is read on its own.
    std::uint64_t package_serial = 0;
};

}  // namespace s3unpack
