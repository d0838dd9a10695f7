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

Call link_unnamed(int, int, const char*) { return Call::fall_back; }

Call rename_exclusive(int folder, const char* from, const char* to) {
    if (renameatx_np(folder, from, folder, to, RENAME_EXCL) == 0) {
        return Call::done;
    }
    return cannot_do_here(errno) ? Call::fall_back : Call::failed;
}

Call exchange(int, const char*, const char*) { return Call::fall_back; }

}  // namespace s3unpack
