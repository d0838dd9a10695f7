// Copying a range on Windows: ReadFile at an explicit offset of the package
// and WriteFile, through one fixed buffer.
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "copy_range_windows.h"

namespace s3unpack {

namespace {

bool write_all(HANDLE file, const char* bytes, DWORD size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, bytes, size, &written, nullptr) || written == 0) {
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

// The run's one copy buffer: every entry goes through it, so no entry needs
// fresh memory.
char copy_buffer[copy_buffer_size];

}  // namespace

bool copy_range(const SourceRange& source, HANDLE file) {
    const auto package = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(source.package)));
    if (package == INVALID_HANDLE_VALUE || source.length > UINT64_MAX - source.position) {
        return false;
    }
    std::uint64_t position = source.position;
    std::uint64_t length = source.length;
    while (length > 0) {
        const auto wanted = static_cast<DWORD>(std::min<std::uint64_t>(length, copy_buffer_size));
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD got = 0;
        if (!ReadFile(package, copy_buffer, wanted, &got, &at) || got == 0 ||
            !write_all(file, copy_buffer, got)) {
            return false;  // a read error, or the package ends before the range
        }
        position += got;
        length -= got;
    }
    return true;
}

}  // namespace s3unpack
