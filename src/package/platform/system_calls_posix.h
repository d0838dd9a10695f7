// The calls that only some POSIX systems offer, one file a system, chosen
// by the build: system_calls_linux.cpp, system_calls_macos.cpp, and
// system_calls_posix.cpp for the portable build and every other system,
// where each answers so that its caller takes the POSIX way.
#pragma once

#include <cstdint>

namespace s3unpack {

// What a rename that takes only a free name did.
enum class Exclusive {
    done,
    taken,        // `to` is taken; nothing changed
    not_offered,  // the system or the file system has no such rename
    failed,
};

// Renames `from` to `to` in `folder` in one step, only while `to` is free.
Exclusive rename_exclusive(int folder, const char* from, const char* to);

// Whether the open folder lets names be added but none be removed or
// renamed (append-only); false where the system cannot tell.
bool read_append_only(int folder);

// Copies a range of 1 MiB or more from `package` at `position` to `file`
// inside the kernel as far as it will go, and moves `position` and `length`
// past what it copied;
// wherever it stops short (refused between these two files, an answer of 0,
// an error), the caller copies the rest and meets any real error itself.
// Copies nothing where the system has no such copy.
void copy_in_kernel(int package, std::uint64_t& position, std::uint64_t& length, int file);

}  // namespace s3unpack
