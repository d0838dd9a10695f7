// Copying a range on POSIX systems: pread from the package at an explicit
// position (its stream position is not used) and write, through one fixed
// buffer. On Linux, an entry of 1 MiB or more is copied by copy_file_range
// inside the kernel instead, with no buffer at all; where that call is
// refused (a package on another file system, FUSE, an old kernel, a seccomp
// filter) or answers 0 before the range is done (some file systems do that
// where data remains), the rest of the range goes through the buffer, whose
// pread also tells a package that really shrank. Below 1 MiB the buffer
// measured faster than the call. A small entry reads ahead: the next small
// entries of the same package, which most packages lay out one after the
// other, are then written from the buffer without a read of their own.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "copy_range_posix.h"

#if defined(__linux__) && !defined(S3UNPACK_PORTABLE)
#define S3UNPACK_COPY_IN_KERNEL 1
#endif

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

// The run's one copy buffer: every entry goes through it, so no entry needs
// fresh memory.
char copy_buffer[copy_buffer_size];

// An entry below this length is read together with what follows it in the
// package, up to this length in all; a small entry out of order costs no
// more than one such read.
constexpr std::size_t read_ahead = std::size_t{64} << 10;

// The package bytes that the buffer holds from a read ahead: `size` bytes at
// `position` of the package numbered `serial`; none while `serial` is 0.
struct ReadAhead {
    std::uint64_t serial = 0;
    std::uint64_t position = 0;
    std::size_t size = 0;
    bool holds(std::uint64_t from, std::uint64_t length) const {
        return from >= position && from - position <= size && length <= size - (from - position);
    }
};
ReadAhead held;

ssize_t pread_retrying(int package, char* into, std::size_t size, std::uint64_t position) {
    ssize_t got;
    do {
        got = pread(package, into, size, static_cast<off_t>(position));
    } while (got < 0 && errno == EINTR);
    return got;
}

bool copy_through_buffer(int package, std::uint64_t position, std::uint64_t length, int file) {
    held = {};  // the buffer is about to hold other bytes
    while (length > 0) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, copy_buffer_size));
        const ssize_t got = pread_retrying(package, copy_buffer, wanted, position);
        if (got <= 0 || !write_all(file, copy_buffer, static_cast<std::size_t>(got))) {
            return false;  // a read error, or the package ends before the range
        }
        position += static_cast<std::uint64_t>(got);
        length -= static_cast<std::uint64_t>(got);
    }
    return true;
}

#ifdef S3UNPACK_COPY_IN_KERNEL
// From this length on an entry is copied in the kernel.
constexpr std::uint64_t kernel_copy_from = std::uint64_t{1} << 20;

// Each call moves at most this much, which every ssize_t holds.
constexpr std::uint64_t largest_call = std::uint64_t{1} << 30;

// The errors with which copy_file_range says it cannot copy between these
// two files at all, rather than that the copy failed.
bool is_refusal(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM ||
           error == EBADF;
}

// Copies in the kernel as far as it can; moves `position` and `length` past
// what it copied. False on a real error (the disk full, a file-size limit).
bool copy_in_kernel(int package, std::uint64_t& position, std::uint64_t& length, int file) {
    while (length > 0) {
        off_t from = static_cast<off_t>(position);
        const ssize_t copied = copy_file_range(package, &from, file, nullptr,
                                               static_cast<std::size_t>(std::min(length, largest_call)), 0);
        if (copied > 0) {
            position += static_cast<std::uint64_t>(copied);
            length -= static_cast<std::uint64_t>(copied);
        } else if (copied < 0 && errno == EINTR) {
            continue;
        } else {
            return copied == 0 || is_refusal(errno);
        }
    }
    return true;
}
#endif

}  // namespace

// Copies a small range of package `serial` from the bytes read ahead, reading
// them first when the buffer does not hold the range.
bool copy_small(int package, std::uint64_t serial, std::uint64_t position, std::uint64_t length, int file) {
    if (held.serial != serial || !held.holds(position, length)) {
        held = {};
        const ssize_t got = pread_retrying(package, copy_buffer, read_ahead, position);
        if (got < 0 || static_cast<std::uint64_t>(got) < length) {
            // A read error, or a short read: the range read on its own tells
            // a package that ends before the range.
            return copy_through_buffer(package, position, length, file);
        }
        held = {serial, position, static_cast<std::size_t>(got)};
    }
    return write_all(file, copy_buffer + (position - held.position), static_cast<std::size_t>(length));
}

bool copy_range(const SourceRange& source, int file) {
    const int package = fileno(source.package);
    if (source.package_serial != 0 && package >= 0 && source.length > 0 && source.length < read_ahead &&
        source.position <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - read_ahead) {
        return copy_small(package, source.package_serial, source.position, source.length, file);
    }
    return copy_descriptor_range(package, source.position, source.length, file);
}

bool copy_descriptor_range(int package, std::uint64_t position, std::uint64_t length, int file) {
    constexpr auto largest_offset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (package < 0 || position > largest_offset || length > largest_offset - position) {
        return false;
    }
#ifdef S3UNPACK_COPY_IN_KERNEL
    if (length >= kernel_copy_from && !copy_in_kernel(package, position, length, file)) {
        return false;
    }
#endif
    return copy_through_buffer(package, position, length, file);
}

}  // namespace s3unpack
