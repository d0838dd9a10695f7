// The calls of macOS that other POSIX systems lack: renameatx_np with
// RENAME_EXCL (macOS 10.12 and later) and the append-only flags of
// st_flags. No copy in the kernel: the buffer copies every byte.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "system_calls_posix.h"

namespace s3unpack {

Exclusive rename_exclusive(int folder, const char* from, const char* to) {
    if (renameatx_np(folder, from, folder, to, RENAME_EXCL) == 0) {
        return Exclusive::done;
    }
    if (errno == ENOTSUP || errno == EINVAL || errno == ENOSYS) {
        return Exclusive::not_offered;  // a file system without it
    }
    return errno == EEXIST ? Exclusive::taken : Exclusive::failed;
}

bool read_append_only(int folder) {
    struct stat status {};
    return fstatat(folder, ".", &status, 0) == 0 && (status.st_flags & (UF_APPEND | SF_APPEND)) != 0;
}

void copy_in_kernel(int, std::uint64_t&, std::uint64_t&, int) {}

}  // namespace s3unpack
