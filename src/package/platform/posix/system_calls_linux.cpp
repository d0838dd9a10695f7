// The calls of Linux that other POSIX systems lack: unnamed files
// (O_TMPFILE) and their links, the append-only attribute
// through statx, and renameat2 with RENAME_NOREPLACE and RENAME_EXCHANGE.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "system_calls.h"

namespace s3unpack {

Unnamed open_unnamed(int folder) {
    const int file = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (file < 0) {
        return {answer_to(errno), {}};
    }
    return {{Call::done}, Descriptor(file)};
}

bool is_append_only(int folder) {
    struct statx status {};
    return statx(folder, "", AT_EMPTY_PATH, 0, &status) == 0 && (status.stx_attributes & STATX_ATTR_APPEND) != 0;
}

Answer link_unnamed(int file, int folder, const char* name) {
    if (linkat(file, "", folder, name, AT_EMPTY_PATH) == 0) {
        return {Call::done};
    }
    // Without CAP_DAC_READ_SEARCH, kernels before 6.10 refuse a link through
    // the descriptor itself with ENOENT; the file's own entry in /proc links
    // it all the same.
    if (const int error = errno; error != ENOENT && !cannot_do_here(error)) {
        return {Call::failed, error};
    }
    char own_path[32];
    std::snprintf(own_path, sizeof own_path, "/proc/self/fd/%d", file);
    if (linkat(AT_FDCWD, own_path, folder, name, AT_SYMLINK_FOLLOW) == 0) {
        return {Call::done};
    }
    // ENOENT from both ways: /proc is missing too, or the folder was removed
    // meanwhile. The entry is staged again under a temporary name, and in a
    // folder that is gone that fails at once.
    const int error = errno;
    return error == ENOENT ? Answer{Call::fall_back, error} : answer_to(error);
}

Answer rename_exclusive(int folder, const char* from, const char* to) {
    return renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0 ? Answer{Call::done} : answer_to(errno);
}

Answer exchange(int folder, const char* first, const char* second) {
    return renameat2(folder, first, folder, second, RENAME_EXCHANGE) == 0 ? Answer{Call::done} : answer_to(errno);
}

}  // namespace s3unpack
