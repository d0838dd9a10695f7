// 64-bit positioning on Windows, where a long is 32 bits: the C runtime's
// _fseeki64 and _ftelli64.
#include <cstdint>

#include "file_io.h"

namespace s3unpack {

bool seek_to(std::FILE* file, std::uint64_t position) {
    return position <= static_cast<std::uint64_t>(INT64_MAX) &&
           _fseeki64(file, static_cast<long long>(position), SEEK_SET) == 0;
}

std::optional<std::uint64_t> stream_size(std::FILE* file) {
    if (_fseeki64(file, 0, SEEK_END) != 0) {
        return std::nullopt;
    }
    const long long end = _ftelli64(file);
    return end < 0 ? std::nullopt : std::optional(static_cast<std::uint64_t>(end));
}

}  // namespace s3unpack
