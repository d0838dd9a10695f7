// Reading the package on Windows: ReadFile at an explicit offset of the
// stream's handle, GetFileSizeEx for its size and the file's volume and
// index for its identity.
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "package/platform/package_file.h"
#include "win32.h"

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

std::optional<FileFacts> measure(std::FILE* file) {
    const HANDLE handle = handle_of(file);
    LARGE_INTEGER size{};
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size) || size.QuadPart < 0 ||
        !GetFileInformationByHandle(handle, &information)) {
        return std::nullopt;
    }
    return FileFacts{static_cast<std::uint64_t>(size.QuadPart), file_id_of(information)};
}

}  // namespace s3unpack
