// The package as an owned C file stream, read by position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

namespace s3unpack {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// A stream that is closed when it goes out of scope.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for binary reading, the path bytes passed unchanged; empty
// when it cannot be opened. A pipe with nobody writing to it does not make
// the open wait.
FileHandle open_for_reading(const char* path);

// Reads up to `size` bytes at the absolute `position` of the open file in
// one call, without using or moving its stream position, and past 2 GiB on
// every platform: the count read (0 at the end of the file; it may be short
// of `size` elsewhere too), or -1 when the file cannot be read by position
// (a folder, a pipe, a read error). `position` is below 2^63.
std::int64_t read_some_at(std::FILE* file, std::uint64_t position, char* into, std::size_t size);

// The same, read to the end: the count read is short of `size` only where
// the file ends. `size` is at most a manifest's length (below 2^31).
inline std::int64_t read_at(std::FILE* file, std::uint64_t position, char* into, std::size_t size) {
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

// Which file a file is, wherever it is named from: its device (on Windows
// its volume) and its number there.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileId&) const = default;
};

struct FileFacts {
    std::uint64_t size = 0;
    FileId id;
};

// The open file's size and identity as the system reports them now. The
// size of a file that is not a regular file (a block device) is where a
// seek to its end lands; one that cannot be measured (a pipe) gives nothing.
std::optional<FileFacts> measure(std::FILE* file);

}  // namespace s3unpack
