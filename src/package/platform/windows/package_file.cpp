// Reading the package on Windows: ReadFile at an explicit offset of the
// stream's handle, and GetFileSizeEx for its size.
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "package/platform/package_file.h"

namespace s3unpack {

namespace {

HANDLE handle_of(std::FILE* file) {
    const int descriptor = _fileno(file);
    return descriptor < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

}  // namespace

FileHandle open_for_reading(const char* path) { return FileHandle(std::fopen(path, "rb")); }

std::int64_t read_some_at(std::FILE* file, std::uint64_t position, char* into, std::size_t size) {
    const HANDLE handle = handle_of(file);
    if (handle == INVALID_HANDLE_VALUE || position > static_cast<std::uint64_t>(INT64_MAX)) {
        return -1;
    }
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(position);
    where.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD read = 0;
    if (!ReadFile(handle, into, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &read, &where)) {
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;  // past the end of the file: nothing read
    }
    return read;
}

std::optional<std::uint64_t> current_size(std::FILE* file) {
    const HANDLE handle = handle_of(file);
    LARGE_INTEGER size{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size) || size.QuadPart < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace s3unpack
