// Copying a range on POSIX systems: pread from the package at an explicit
// position (its stream position is not used) and write, through one fixed
// buffer; a small entry is written from the bytes read ahead (read_ahead.h).
// On Linux, an entry of 1 MiB or more is copied by copy_file_range inside
// the kernel instead, with no buffer at all; where that call is refused (a
// package on another file system, FUSE, an old kernel, a seccomp filter),
// fails, or answers 0 before the range is done (some file systems do that
// where data remains), the rest of the range goes through the buffer, whose
// pread also tells a package that really shrank and whose write meets any
// real error again. Below 1 MiB the buffer measured faster than the call.
// The tool's signal handlers restart the calls they
// interrupt (SA_RESTART), so no call here fails with EINTR.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "copy_range_posix.h"
#include "read_ahead.h"
#include "system_calls_posix.h"

namespace s3unpack {

namespace {

bool write_all(int file, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(file, bytes, size);
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The run's one copy buffer: every entry goes through it, so no entry needs
// fresh memory.
char copy_buffer[copy_buffer_size];

bool copy_through_buffer(int package, std::uint64_t position, std::uint64_t length, int file) {
    while (length > 0) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, copy_buffer_size));
        const ssize_t got = pread(package, copy_buffer, wanted, static_cast<off_t>(position));
        if (got <= 0 || !write_all(file, copy_buffer, static_cast<std::size_t>(got))) {
            return false;  // a read error, or the package ends before the range
        }
        position += static_cast<std::uint64_t>(got);
        length -= static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace

bool copy_range(const SourceRange& source, int file) {
    if (reads_ahead(source)) {
        const std::optional<std::string_view> bytes = read_ahead_bytes(source);
        return bytes && write_all(file, bytes->data(), bytes->size());
    }
    return copy_descriptor_range(fileno(source.package), source.position, source.length, file);
}

bool copy_descriptor_range(int package, std::uint64_t position, std::uint64_t length, int file) {
    copy_in_kernel(package, position, length, file);
    return copy_through_buffer(package, position, length, file);
}

}  // namespace s3unpack
