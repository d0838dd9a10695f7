// The package as an owned C file stream, read by position, which each
// platform does its own way (file_io_posix.cpp, file_io_windows.cpp).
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
// when it cannot be opened.
FileHandle open_for_reading(const char* path);

// Reads up to `size` bytes at the absolute `position` of the open file,
// without using or moving its stream position, and past 2 GiB on every
// platform: the count read, short only where the file ends, or -1 when the
// file cannot be read by position (a folder, a pipe, a read error).
std::int64_t read_at(std::FILE* file, std::uint64_t position, char* into, std::size_t size);

// The open file's size as the system reports it now.
std::optional<std::uint64_t> current_size(std::FILE* file);

}  // namespace s3unpack
