// Reading the package on POSIX systems: an owned descriptor, pread at an
// explicit position, and fstat for its size and identity. The package
// is opened without waiting (O_NONBLOCK), which a regular file ignores and
// which keeps a FIFO without a writer from holding the run up; such a file
// then cannot be measured. A folder opens for reading, and is told apart by
// its status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "package/platform/package_file.h"
#include "posix.h"

namespace s3unpack {

static_assert(sizeof(off_t) >= 8, "64-bit file offsets are required");

struct PackageFile {
    Descriptor descriptor;
};

void end_record(PackageFile* file) noexcept { delete file; }

PackageFileHandle package_file_of(Descriptor descriptor) {
    return PackageFileHandle(new PackageFile{std::move(descriptor)});
}

OpenedFile open_package_file(const char* path) {
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    // Opened first without following a link as the path's last part, which
    // costs nothing more for a package named as itself. Where that is
    // refused (the path ends in a link, or the open fails for a reason that
    // the open through a link tells again), the path is opened through the
    // link, and the link itself is looked at.
    Descriptor descriptor(open(path, flags | O_NOFOLLOW));
    const bool maybe_a_link = !descriptor;
    if (maybe_a_link) {
        descriptor = Descriptor(open(path, flags));
    }
    struct stat status {};
    if (!descriptor || fstat(descriptor.get(), &status) != 0) {
        return {{}, {}, OpenFailure::unreadable};
    }
    if (S_ISDIR(status.st_mode)) {
        return {{}, {}, OpenFailure::folder};
    }
    PackageIdentity identity{facts_of(status), std::nullopt};
    if (!S_ISREG(status.st_mode)) {
        // A block device reports no size of its own; a pipe cannot seek.
        const off_t end = lseek(descriptor.get(), 0, SEEK_END);
        if (end < 0) {
            return {{}, {}, OpenFailure::unreadable};
        }
        identity.file.size = static_cast<std::uint64_t>(end);
    }
    struct stat named {};
    if (maybe_a_link && lstat(path, &named) == 0 && S_ISLNK(named.st_mode)) {
        identity.link = facts_of(named);
    }
    return {package_file_of(std::move(descriptor)), identity};
}

ReadBytes read_some_at(PackageFile& file, std::uint64_t position, char* into, std::size_t size) {
    // The tool's signal handlers restart the calls they interrupt.
    const ssize_t read = pread(file.descriptor.get(), into, size, static_cast<off_t>(position));
    if (read < 0) {
        return {0, Failure::package_unread};
    }
    return {static_cast<std::size_t>(read), Failure::none};
}

}  // namespace s3unpack
