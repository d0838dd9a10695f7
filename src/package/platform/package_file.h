// The package file, opened by each platform and read by position: an owned
// descriptor on POSIX systems (posix/package_file.cpp), an owned HANDLE on
// Windows (windows/package_file.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "owned.h"

namespace s3unpack {

// Which file a file is, wherever it is named from: its device (on Windows
// its volume) and its number there.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileId&) const = default;
};

// What the system says of a file: its size, its identity, and two of its
// times to the finest step the system keeps them (on POSIX systems the last
// modification and the last status change, to the nanosecond; on Windows
// the last write and the creation, to 100 nanoseconds), each as one number
// that is the same for the same time.
struct FileFacts {
    std::uint64_t size = 0;
    FileId id;
    std::uint64_t modified = 0;
    std::uint64_t changed = 0;
};

// True when `found` is the file that `package` describes, by any name and
// through any view: the same file by its identity, or a file of the same
// size and the same two times to the system's finest step. Some file
// systems give one file another identity under every spelling of its name
// (FAT and exFAT through FUSE) or through every view of its folder (a FUSE
// mirror); its size and times are the same under all of them. Where the
// status change time cannot be set, another file has them all alike only as
// a copy that no tool can make. FAT and exFAT through FUSE keep no such time
// and report the modification time again, in steps of two seconds (FAT) or
// one (exFAT), as Wine does for the creation time; there another file of
// the package's size and modification time (as `touch -r` gives it) is
// refused too, and keeps its bytes.
constexpr bool is_same_file(const FileFacts& found, const FileFacts& package) {
    return found.id == package.id ||
           (found.size == package.size && found.modified == package.modified && found.changed == package.changed);
}

// The package as no entry may replace it: its own file, and the symbolic
// link that its path ends in, when it does (the name the package was given
// by, which stays a link).
struct PackageIdentity {
    FileFacts file;
    std::optional<FileFacts> link;
};

// True when `found` is the package's file or the link it was named by.
constexpr bool is_the_package(const FileFacts& found, const PackageIdentity& package) {
    return is_same_file(found, package.file) || (package.link && is_same_file(found, *package.link));
}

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

// Reads up to `size` bytes at the absolute `position` in one call: the count
// read (0 at the end of the file; it may be short of `size` elsewhere too),
// or -1 when the file cannot be read by position (a folder, a read error).
// `position` is below 2^63.
std::int64_t read_some_at(PackageFile& file, std::uint64_t position, char* into, std::size_t size);

// The same, read to the end: the count read is short of `size` only where
// the file ends.
inline std::int64_t read_at(PackageFile& file, std::uint64_t position, char* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const std::int64_t read = read_some_at(file, position + got, into + got, size - got);
        if (read < 0) {
            return -1;
        }
        if (read == 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    return static_cast<std::int64_t>(got);
}

}  // namespace s3unpack
