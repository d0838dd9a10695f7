// Reading the package on POSIX systems: pread at an explicit position of
// the stream's descriptor, and fstat for its size and identity. The package is opened
// without waiting (O_NONBLOCK), which a regular file ignores and which keeps
// a FIFO without a writer from holding the run up; it then fails its first
// read by position.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "package/platform/package_file.h"

namespace s3unpack {

static_assert(sizeof(off_t) >= 8, "64-bit file offsets are required");

FileHandle open_for_reading(const char* path) {
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return nullptr;
    }
    FileHandle file(fdopen(descriptor, "rb"));
    if (!file) {
        close(descriptor);
    }
    return file;
}

std::int64_t read_some_at(std::FILE* file, std::uint64_t position, char* into, std::size_t size) {
    // The tool's signal handlers restart the calls they interrupt.
    return pread(fileno(file), into, size, static_cast<off_t>(position));
}

std::optional<FileFacts> measure(std::FILE* file) {
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) {
        return std::nullopt;
    }
    FileFacts facts{static_cast<std::uint64_t>(status.st_size),
                    {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)}};
    if (!S_ISREG(status.st_mode)) {
        // A block device reports no size of its own; a pipe cannot seek.
        const off_t end = lseek(fileno(file), 0, SEEK_END);
        if (end < 0) {
            return std::nullopt;
        }
        facts.size = static_cast<std::uint64_t>(end);
    }
    return facts;
}

}  // namespace s3unpack
