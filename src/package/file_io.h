// The package as an owned C file stream, and 64-bit positioning on it, which
// each platform does its own way (file_io_posix.cpp, file_io_windows.cpp).
#pragma once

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

// Opens `path` with the C library's fopen; the path bytes are passed unchanged.
inline FileHandle open_file(const char* path, const char* mode) { return FileHandle(std::fopen(path, mode)); }

// Moves to an absolute position. Works past 2 GiB on every platform
// (the standard fseek takes a long, which is 32 bits on Windows).
bool seek_to(std::FILE* file, std::uint64_t position);

// The size of the open file in bytes, measured through the stream itself.
std::optional<std::uint64_t> stream_size(std::FILE* file);

}  // namespace s3unpack
