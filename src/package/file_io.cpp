/*
 * Positions a C stream with 64-bit offsets: seek_native and tell_native hide the platform's own
 * calls, and seek_to and stream_size turn their error codes into false or an empty optional.
 */
#include "file_io.h"

#include <limits>

namespace s3unpack {

FileHandle open_file(const char* path, const char* mode) {
    return FileHandle(std::fopen(path, mode));
}

#ifdef _WIN32
using FileOffset = long long;
static int seek_native(std::FILE* file, FileOffset offset, int origin) {
    return _fseeki64(file, offset, origin);
}
static FileOffset tell_native(std::FILE* file) { return _ftelli64(file); }
#else
using FileOffset = off_t;
static int seek_native(std::FILE* file, FileOffset offset, int origin) {
    return fseeko(file, offset, origin);
}
static FileOffset tell_native(std::FILE* file) { return ftello(file); }
#endif

static_assert(sizeof(FileOffset) >= 8, "64-bit file offsets are required");

bool seek_to(std::FILE* file, std::uint64_t position) {
    // Checked before the cast, which would turn a larger position negative.
    if (position > static_cast<std::uint64_t>(std::numeric_limits<FileOffset>::max())) {
        return false;
    }
    return seek_native(file, static_cast<FileOffset>(position), SEEK_SET) == 0;
}

// Leaves the stream at its end, so a caller must seek before reading from it.
std::optional<std::uint64_t> stream_size(std::FILE* file) {
    if (seek_native(file, 0, SEEK_END) != 0) {
        return std::nullopt;
    }
    const FileOffset end = tell_native(file);
    if (end < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(end);
}

}  // namespace s3unpack
