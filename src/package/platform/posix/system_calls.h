// The calls that only some POSIX systems offer, one file a system, chosen by
// the build: system_calls_linux.cpp, system_calls_macos.cpp, and
// system_calls_fallback.cpp for the portable build and every other system,
// whose answer to each is "fall back" to the POSIX way.
#pragma once

#include <cerrno>
#include <cstdint>

#include "posix.h"

namespace s3unpack {

// What such a call came to: done; the system or file system cannot do it
// here, and the caller takes the POSIX way instead; or failed, with errno
// saying why.
enum class Call { done, fall_back, failed };

// True when `error` says that a call cannot be made here at all (this
// system, this file system or this process will not do it), rather than that
// this one call failed. A call that answers so is not an error of the entry:
// its caller takes another way.
inline bool cannot_do_here(int error) {
    switch (error) {
        case ENOSYS:      // the kernel has no such call (or a seccomp filter says so)
        case EOPNOTSUPP:  // the file system has no such operation (ENOTSUP is the same on Linux)
#if ENOTSUP != EOPNOTSUPP
        case ENOTSUP:
#endif
        case EINVAL:  // a flag the kernel or file system does not know (O_TMPFILE, RENAME_EXCHANGE)
        case EISDIR:  // a kernel before 3.11 takes O_TMPFILE for a folder
        case EXDEV:   // a copy between two file systems that the kernel will not make
        case EPERM:   // a seccomp filter, or a file system that makes no hard links
        case EMLINK:  // a file system that gives a file one name only
            return true;
        default:
            return false;
    }
}

// In the order the writer uses them: staging, copying, naming.

// An unnamed file in `folder`, open for reading and writing (O_TMPFILE),
// which a kill leaves nothing of.
struct Unnamed {
    Call call = Call::fall_back;
    Descriptor file;
};
Unnamed open_unnamed(int folder);

// Copies `length` bytes of `from` at `position` to the end of `to` inside
// the kernel, as far as it will go: ended when all are copied, failed on an
// error of the output file (errno says why), and fall_back where it stops
// short for any other reason (refused between these two files, an answer of
// 0, a range too small to be worth the call): the caller's buffer then
// copies the rest, and meets a real read error itself.
struct KernelCopied {
    Call call = Call::fall_back;  // done: every byte copied
    std::uint64_t copied = 0;
};
KernelCopied kernel_copy(int from, std::uint64_t position, std::uint64_t length, int to);

// True when the folder says, now, that it lets names be added but none be
// removed or renamed (append-only): a temporary name given there could never
// go again. False where it is not, and where the system cannot tell.
bool is_append_only(int folder);

// Links the open unnamed `file` into `folder` as `name`: fails with EEXIST
// when the name is taken.
Call link_unnamed(int file, int folder, const char* name);

// Renames `from` to `to` in `folder` in one step, only while `to` is free:
// fails with EEXIST when it is taken.
Call rename_exclusive(int folder, const char* from, const char* to);

// Swaps the files of `first` and `second` in `folder` in one step.
Call exchange(int folder, const char* first, const char* second);

}  // namespace s3unpack
