// The open package, as the run of one package holds it and the entry scan
// reads from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/package_file.h"

namespace s3unpack {

// How much of the package is read at once when it is opened: the header
// and, for all but the largest manifests, the whole manifest.
inline constexpr std::size_t head_size = std::size_t{8} << 10;

// The package opened for binary reading, with its size measured once and
// its first bytes read.
struct PackageStream {
    std::string_view path;  // as the command line gave it
    FileHandle file;
    std::uint64_t size = 0;
    FileId id;  // the package's own file, which no entry may replace
    std::unique_ptr<char[]> head;  // the package's first head_length bytes, at most head_size
    std::size_t head_length = 0;
};

}  // namespace s3unpack
