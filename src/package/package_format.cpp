#include "package_format.h"

namespace s3unpack {

namespace {

// The 32-bit signed little-endian number at the start of `bytes`, assembled
// byte by byte.
std::int32_t little_endian_i32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = manifest_length_size; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

Header read_header(std::string_view head) {
    if (head.size() < header_size || head.substr(magic_offset, package_magic.size()) != package_magic) {
        return {};
    }
    const std::int32_t length = little_endian_i32(head.substr(manifest_length_offset, manifest_length_size));
    if (length < 0) {
        return {};
    }
    return {Header::package, static_cast<std::uint32_t>(length)};
}

std::optional<EntryRange> entry_range(std::optional<std::int32_t> offset, std::optional<std::int32_t> length,
                                      std::uint64_t start, std::uint64_t package_size) {
    if (!offset || !length || *length < 0) {
        return std::nullopt;
    }
    // start < 2^32 + 17 and |offset|, length < 2^31: no 64-bit overflow.
    const std::int64_t position = static_cast<std::int64_t>(start) + *offset;
    const auto size = static_cast<std::uint64_t>(*length);
    if (position < 0 || static_cast<std::uint64_t>(position) > package_size ||
        size > package_size - static_cast<std::uint64_t>(position)) {
        return std::nullopt;
    }
    return EntryRange{static_cast<std::uint64_t>(position), size};
}

}  // namespace s3unpack
