#include "read_ahead.h"

#include <cstdint>

#include "file_io.h"

namespace s3unpack {

namespace {

char read_ahead_buffer[read_ahead_size];

// A range ends inside the package it was read from the manifest of, so its
// end, like the end of what the buffer holds, is well below 2^64.
std::uint64_t end_of(const SourceRange& range) { return range.position + range.length; }

// What the buffer holds: `size` bytes at `position` of the package numbered
// `serial`; nothing while `serial` is 0.
struct Held {
    std::uint64_t serial = 0;
    std::uint64_t position = 0;
    std::size_t size = 0;
    bool holds(const SourceRange& range) const {
        return serial == range.package_serial && range.position >= position && end_of(range) <= position + size;
    }
};
Held held;

// Whether the package still holds the whole range, as its size says now.
bool package_holds(const SourceRange& range) {
    const std::optional<std::uint64_t> size = current_size(range.package);
    return size && end_of(range) <= *size;
}

std::string_view bytes_of(const SourceRange& range) {
    return {read_ahead_buffer + (range.position - held.position), static_cast<std::size_t>(range.length)};
}

}  // namespace

bool reads_ahead(const SourceRange& source) {
    return source.package_serial != 0 && source.length < read_ahead_size;
}

std::optional<std::string_view> read_ahead_bytes(const SourceRange& source) {
    if (held.holds(source) && package_holds(source)) {
        return bytes_of(source);
    }
    held = {};
    // A small range's length is below read_ahead_size, so it is an int64_t.
    const auto length = static_cast<std::int64_t>(source.length);
    std::int64_t got = read_some_at(source.package, source.position, read_ahead_buffer, sizeof read_ahead_buffer);
    if (got < length) {
        // A short read, or a failed one: the range read on its own tells
        // whether the package ends before it.
        got = read_at(source.package, source.position, read_ahead_buffer, static_cast<std::size_t>(length));
    }
    if (got < length) {
        return std::nullopt;  // a read error, or the package ends before the range
    }
    held = {source.package_serial, source.position, static_cast<std::size_t>(got)};
    return bytes_of(source);
}

}  // namespace s3unpack
