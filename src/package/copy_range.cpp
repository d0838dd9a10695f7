// The copy: the range read from the package by position through one fixed
// buffer, each piece written whole. The read also tells a package that
// shrank since it was measured.
#include "copy_range.h"

#include <algorithm>
#include <cstdint>

#include "platform/package_file.h"

namespace s3unpack {

namespace {

// The run's one copy buffer: every entry goes through it, so no entry needs
// fresh memory.
char copy_buffer[copy_buffer_size];

Failure write_all(disk::StagedFile& staged, const char* bytes, std::size_t size) {
    while (size > 0) {
        const disk::Written written = disk::write_staged(staged, bytes, size);
        if (written.failure != Failure::none) {
            return written.failure;
        }
        bytes += written.count;
        size -= written.count;
    }
    return Failure::none;
}

}  // namespace

Failure copy_range(const SourceRange& source, disk::StagedFile& staged, CopyWatch* watch) {
    std::uint64_t position = source.position;
    std::uint64_t left = source.length;
    if (watch != nullptr) {
        watch->copied(0, source.length);
    }
    while (left > 0) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, copy_buffer_size));
        const ReadBytes got = read_some_at(*source.package, position, copy_buffer, wanted);
        if (got.failure != Failure::none) {
            return got.failure;
        }
        if (got.count == 0) {
            return Failure::not_in_package;  // the package ends before the range: it was cut short meanwhile
        }
        if (const Failure failure = write_all(staged, copy_buffer, got.count); failure != Failure::none) {
            return failure;
        }
        position += got.count;
        left -= got.count;
        if (watch != nullptr) {
            watch->copied(source.length - left, source.length);
        }
    }
    return Failure::none;
}

}  // namespace s3unpack
