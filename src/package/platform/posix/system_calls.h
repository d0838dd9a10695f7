// The calls that only some POSIX systems offer, one file a system, chosen by
// the build: system_calls_linux.cpp, system_calls_macos.cpp, and
// system_calls_fallback.cpp for the portable build and every other system,
// whose answer to each is "fall back" to the POSIX way.
#pragma once

#include <cerrno>

#include "posix.h"

namespace s3unpack {

// What such a call came to: done; the system or file system cannot do it
// here, and the caller takes the POSIX way instead; or failed.
enum class Call { done, fall_back, failed };

// A call's outcome, with the error number that the system gave when it was
// not done (0 when it gave none).
struct Answer {
    Call call = Call::fall_back;
    int error = 0;
};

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
        case EXDEV:   // a link that the kernel will not make across two mounts
        case EPERM:   // a seccomp filter, or a file system that makes no hard links
        case EMLINK:  // a file system that gives a file one name only
            return true;
        default:
            return false;
    }
}

// The answer of a call that failed with `error`.
inline Answer answer_to(int error) { return {cannot_do_here(error) ? Call::fall_back : Call::failed, error}; }

// In the order the writer uses them: staging, naming.

// An unnamed file in `folder`, open for reading and writing (O_TMPFILE),
// which a kill leaves nothing of.
struct Unnamed {
    Answer answer;
    Descriptor file;
};
Unnamed open_unnamed(int folder);

// True when the folder says, now, that it lets names be added but none be
// removed or renamed (append-only): a temporary name given there could never
// go again. False where it is not, and where the system cannot tell.
bool is_append_only(int folder);

// Links the open unnamed `file` into `folder` as `name`: fails with EEXIST
// when the name is taken.
Answer link_unnamed(int file, int folder, const char* name);

// Renames `from` to `to` in `folder` in one step, only while `to` is free:
// fails with EEXIST when it is taken.
Answer rename_exclusive(int folder, const char* from, const char* to);

// Swaps the files of `first` and `second` in `folder` in one step.
Answer exchange(int folder, const char* first, const char* second);

}  // namespace s3unpack
