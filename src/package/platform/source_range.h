// Where one entry's bytes are in the package: what the writer copies.
#pragma once

#include <cstdint>

#include "package_file.h"

namespace s3unpack {

// The bytes of one entry: `length` bytes of the open package at `position`,
// a range that ends within the package's size as it was measured. The copy
// reads them straight from the package into the output file, a fixed amount
// at a time, so no block of the entry's size is ever needed. A range that
// the package no longer holds whole when it is read (it shrank after it was
// measured) fails the copy.
struct SourceRange {
    PackageFile* package = nullptr;
    std::uint64_t position = 0;
    std::uint64_t length = 0;
    PackageIdentity package_identity;  // never replaced by an entry
};

}  // namespace s3unpack
