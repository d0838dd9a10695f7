// Copying a range on Windows: ReadFile at an explicit offset of the package
// (file_io.h) and WriteFile, through one fixed buffer; a small entry is
// written from the bytes read ahead (read_ahead.h).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "copy_range_windows.h"
#include "file_io.h"
#include "read_ahead.h"

namespace s3unpack {

namespace {

bool write_all(HANDLE file, const char* bytes, std::size_t size) {
    while (size > 0) {
        DWORD written = 0;
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, copy_buffer_size));
        if (!WriteFile(file, bytes, wanted, &written, nullptr) || written == 0) {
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
    if (reads_ahead(source)) {
        const std::optional<std::string_view> bytes = read_ahead_bytes(source);
        return bytes && write_all(file, bytes->data(), bytes->size());
    }
    if (source.length > UINT64_MAX - source.position) {
        return false;
    }
    std::uint64_t position = source.position;
    std::uint64_t length = source.length;
    while (length > 0) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, copy_buffer_size));
        const std::int64_t got = read_at(source.package, position, copy_buffer, wanted);
        if (got <= 0 || !write_all(file, copy_buffer, static_cast<std::size_t>(got))) {
            return false;  // a read error, or the package ends before the range
        }
        position += static_cast<std::uint64_t>(got);
        length -= static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace s3unpack
