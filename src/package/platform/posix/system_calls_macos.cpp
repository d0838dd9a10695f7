// The calls of macOS that other POSIX systems lack: the append-only flags of
// st_flags, and renameatx_np with RENAME_EXCL (macOS 10.12 and later). No
// unnamed files, no exchange.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "system_calls.h"

namespace s3unpack {

Unnamed open_unnamed(int) { return {}; }

bool is_append_only(int folder) {
    struct stat status {};
    return fstatat(folder, ".", &status, 0) == 0 && (status.st_flags & (UF_APPEND | SF_APPEND)) != 0;
}

Answer link_unnamed(int, int, const char*) { return {}; }

Answer rename_exclusive(int folder, const char* from, const char* to) {
    return renameatx_np(folder, from, folder, to, RENAME_EXCL) == 0 ? Answer{Call::done} : answer_to(errno);
}

Answer exchange(int, const char*, const char*) { return {}; }

}  // namespace s3unpack
