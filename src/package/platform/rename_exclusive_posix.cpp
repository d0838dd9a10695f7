// The one-call exclusive rename, behind a feature test of each system that
// offers one: renameat2 with RENAME_NOREPLACE on Linux, renameatx_np with
// RENAME_EXCL on macOS 10.12 and later. Elsewhere, and in the portable
// build, there is none, and the caller links and unlinks instead.
#include <stdio.h>

#include <cerrno>

#include "output_disk_posix.h"

namespace s3unpack {

Exclusive rename_exclusive(int folder, const char* from, const char* to) {
#if defined(__linux__) && !defined(S3UNPACK_PORTABLE) && defined(RENAME_NOREPLACE)
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) {
        return Exclusive::done;
    }
    const bool offered = errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP;
#elif defined(__APPLE__) && defined(RENAME_EXCL)
    if (renameatx_np(folder, from, folder, to, RENAME_EXCL) == 0) {
        return Exclusive::done;
    }
    const bool offered = errno != ENOTSUP && errno != EINVAL && errno != ENOSYS;
#else
    (void)folder, (void)from, (void)to;
    const bool offered = false;
#endif
    if (!offered) {
        return Exclusive::not_offered;
    }
    return errno == EEXIST ? Exclusive::taken : Exclusive::failed;
}

}  // namespace s3unpack
