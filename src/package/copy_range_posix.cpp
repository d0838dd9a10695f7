// Copying a range on POSIX systems: pread from the package at an explicit
// position (its stream position is not used) and write, through one fixed
// buffer. On Linux, copy_file_range would do the same inside the kernel
// without a buffer, but on ext4 it copies through a small internal pipe and
// measured slower than this loop for every entry size, from 4 KiB to
// 512 MiB, warm and after idle; so it is not used.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

#include "copy_range.h"

namespace s3unpack {

namespace {

bool write_all(int file, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(file, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

bool copy_range(const SourceRange& source, int file) {
    return copy_descriptor_range(fileno(source.package), source.position, source.length, file);
}

bool copy_descriptor_range(int from, std::uint64_t position, std::uint64_t length, int file) {
    constexpr auto largest_offset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (from < 0 || position > largest_offset || length > largest_offset - position) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(length, copy_buffer_size));
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (!buffer) {
        return false;
    }
    while (length > 0) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, size));
        const ssize_t got = pread(from, buffer.get(), wanted, static_cast<off_t>(position));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || !write_all(file, buffer.get(), static_cast<std::size_t>(got))) {
            return false;  // a read error, or the package ends before the range
        }
        position += static_cast<std::uint64_t>(got);
        length -= static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace s3unpack
