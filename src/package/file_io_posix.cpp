// 64-bit positioning on POSIX systems: fseeko and ftello take an off_t.
#include <sys/types.h>

#include <limits>

#include "file_io.h"

namespace s3unpack {

static_assert(sizeof(off_t) >= 8, "64-bit file offsets are required");

bool seek_to(std::FILE* file, std::uint64_t position) {
    return position <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
           fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

std::optional<std::uint64_t> stream_size(std::FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0) {
        return std::nullopt;
    }
    const off_t end = ftello(file);
    return end < 0 ? std::nullopt : std::optional(static_cast<std::uint64_t>(end));
}

}  // namespace s3unpack
