// The package file, opened by each platform and read by position: an owned
// descriptor on POSIX systems (posix/package_file.cpp), an owned HANDLE on
// Windows (windows/package_file.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "failure.h"
#include "owned.h"

namespace s3unpack {

// Which file a file is, wherever it is named from: its device (on Windows
// its volume) and its number there.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileId&) const = default;
};

// What the system says of a file: its size and its identity. Its times say
// nothing of which file it is: a view may report times it saw before, or
// keep them to the second.
struct FileFacts {
    std::uint64_t size = 0;
    FileId id;
};

// How a file found under a name stands to one of the package's files (its
// own, or the link it was named by) before any of its bytes is read: the
// same file by its identity; a file of the same size, which only its bytes
// can tell apart (some file systems give one file another identity under
// every spelling of its name, such as FAT and exFAT through FUSE, or through
// every view of its folder, such as a FUSE mirror); or another file.
enum class Likeness { other, same_size, same_file };

constexpr Likeness likeness(const FileFacts& found, const FileFacts& known) {
    return found.id == known.id ? Likeness::same_file
           : found.size == known.size ? Likeness::same_size
                                      : Likeness::other;
}

// The package as no entry may replace it: its own file, and the symbolic
// link that its path ends in, when it does (the name the package was given
// by, which stays a link).
struct PackageIdentity {
    FileFacts file;
    std::optional<FileFacts> link;
};

// The open package file. Defined by each platform, which closes it.
struct PackageFile;
void end_record(PackageFile* file) noexcept;
using PackageFileHandle = Held<PackageFile>;

// Why a package could not be opened.
enum class OpenFailure {
    none,
    folder,      // the path names a folder
    unreadable,  // anything else: missing, not allowed, or what cannot be measured
};

struct OpenedFile {
    PackageFileHandle file;  // empty when it failed
    PackageIdentity identity;
    OpenFailure failure = OpenFailure::none;  // why, when it failed
};

// Opens `path` for reading, the path's bytes passed unchanged, and asks the
// system what it is, and whether the path ends in a link. Fails when the path
// names a folder, cannot be opened, or names what cannot be measured (a
// pipe). The size of a file that is not a regular file (a block device) is
// where a seek to its end lands. A pipe with nobody writing to it does not
// make the open wait.
OpenedFile open_package_file(const char* path);

// What a read of the package came to: how many bytes it read (short of
// what was asked only where the file ends, or for a read in one call), or
// Failure::package_unread when the system could not read them, such as from
// a failing disk or a network drive that went away.
struct ReadBytes {
    std::size_t count = 0;
    Failure failure = Failure::none;
};

// Reads up to `size` bytes at the absolute `position` in one call: the count
// read is 0 at the end of the file, and may be short of `size` elsewhere
// too. `position` is below 2^63.
ReadBytes read_some_at(PackageFile& file, std::uint64_t position, char* into, std::size_t size);

// The same, read to the end of `size` or of the file.
inline ReadBytes read_at(PackageFile& file, std::uint64_t position, char* into, std::size_t size) {
    ReadBytes got;
    while (got.count < size) {
        const ReadBytes read = read_some_at(file, position + got.count, into + got.count, size - got.count);
        if (read.failure != Failure::none) {
            return {got.count, read.failure};
        }
        if (read.count == 0) {
            break;
        }
        got.count += read.count;
    }
    return got;
}

// Whether `other`, open for reading, holds the package's bytes: as many as
// the package's `size`, each the same, and no more; read a block at a time
// from both (package_bytes.cpp, the same on every platform), up to the first
// that differs. True as well when either cannot be read: then `other` may be
// the package, and is kept.
bool holds_the_package(PackageFile& package, PackageFile& other, std::uint64_t size);

}  // namespace s3unpack
