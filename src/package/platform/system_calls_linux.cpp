// The calls of Linux that other POSIX systems lack: renameat2 with
// RENAME_NOREPLACE, the append-only attribute through statx, and
// copy_file_range.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "system_calls_posix.h"

namespace s3unpack {

Exclusive rename_exclusive(int folder, const char* from, const char* to) {
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) {
        return Exclusive::done;
    }
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        return Exclusive::not_offered;  // an old kernel, or a file system without it
    }
    return errno == EEXIST ? Exclusive::taken : Exclusive::failed;
}

bool read_append_only(int folder) {
    struct statx status {};
    return statx(folder, "", AT_EMPTY_PATH, 0, &status) == 0 && (status.stx_attributes_mask & STATX_ATTR_APPEND) &&
           (status.stx_attributes & STATX_ATTR_APPEND);
}

namespace {

// From this length on a range is copied in the kernel; below it the buffer
// measured faster than the call.
constexpr std::uint64_t kernel_copy_from = std::uint64_t{1} << 20;

// Each call moves at most this much, which every ssize_t holds.
constexpr std::uint64_t largest_call = std::uint64_t{1} << 30;

}  // namespace

void copy_in_kernel(int package, std::uint64_t& position, std::uint64_t& length, int file) {
    if (length < kernel_copy_from) {
        return;
    }
    while (length != 0) {
        off_t from = static_cast<off_t>(position);
        const ssize_t copied = copy_file_range(package, &from, file, nullptr,
                                               static_cast<std::size_t>(std::min(length, largest_call)), 0);
        if (copied <= 0) {
            return;
        }
        position += static_cast<std::uint64_t>(copied);
        length -= static_cast<std::uint64_t>(copied);
    }
}

}  // namespace s3unpack
