// What the POSIX platform's files share: an owned descriptor, the interrupt
// hold and the name armed for removal, and how an errno becomes a Failure.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "package/platform/failure.h"
#include "package/platform/interrupt.h"
#include "package/platform/owned.h"
#include "package/platform/package_file.h"

namespace s3unpack {

// An owned file descriptor; its close_checked() gives 0, or the error
// number of a close that reported one.
struct DescriptorKind {
    using Native = int;
    static int invalid() { return -1; }
    static bool valid(int fd) { return fd >= 0; }
    static int close(int fd) { return ::close(fd) == 0 ? 0 : errno; }
};
using Descriptor = Owned<DescriptorKind>;

// What `status` says of its file.
inline FileFacts facts_of(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_size),
            {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)}};
}

// An open descriptor as a file to read by position, as the package is read.
PackageFileHandle package_file_of(Descriptor descriptor);

// Why a call failed with `error`, in the terms of an entry's failure.
Failure failure_of(int error);

// Names the one file to remove if the process is interrupted, `leaf` in the
// open folder `folder` (or AT_FDCWD), replacing any name armed before.
// Called inside a hold.
void arm_removal(int folder, const char* leaf);

// Clears the armed name. Called inside a hold.
void disarm_removal();

// Removes the armed name, `leaf` in `folder`, and disarms it. Called inside
// a hold.
void remove_armed(int folder, const char* leaf);

}  // namespace s3unpack
