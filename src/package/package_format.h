// The Sims3Pack layout, and what its header and an entry's numbers mean:
// pure functions over bytes and numbers, with no file and no output.
//
//   offset  size  content
//   0       4     not examined
//   4       7     magic "TS3Pack", no terminator
//   11      2     not examined
//   13      4     manifest length L, 32-bit signed little-endian
//   17      L     manifest, XML text
//   17 + L  ...   data area: each packaged file at data_start + its Offset
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace s3unpack {

inline constexpr std::size_t magic_offset = 4;
inline constexpr std::string_view package_magic = "TS3Pack";
inline constexpr std::size_t manifest_length_offset = 13;
inline constexpr std::size_t manifest_length_size = 4;
inline constexpr std::size_t header_size = 17;  // also where the manifest starts

// What a package's first bytes say.
struct Header {
    enum Verdict {
        package,        // the magic, and a manifest length that a package can have
        not_a_package,  // no magic, or the header cut short or its length negative
    } verdict = not_a_package;
    std::uint32_t manifest_length = 0;  // L, when a package
};

// Reads the header from `head`, the file's first bytes (all of them when the
// file is shorter than header_size).
Header read_header(std::string_view head);

// Where the data area starts: 17 + L.
constexpr std::uint64_t data_start(const Header& header) { return header_size + std::uint64_t{header.manifest_length}; }

// The manifest as loaded: its bytes up to the first zero byte or to the end
// of what the file holds, whichever comes first, in storage of its own.
struct ManifestText {
    std::unique_ptr<char[]> storage;
    std::string_view text;
};

// The bytes of one entry in the package: its position from the start of the
// file and its length.
struct EntryRange {
    std::uint64_t position = 0;
    std::uint64_t length = 0;
};

// Where an entry with `offset` and `length` (as the manifest gives them,
// nothing for a number that could not be read) lies in a package of
// `package_size` bytes whose data area starts at `start`: nothing when the
// package cannot hold it (a number missing or negative where it may not be,
// or a range that starts before the file or ends past it).
std::optional<EntryRange> entry_range(std::optional<std::int32_t> offset, std::optional<std::int32_t> length,
                                      std::uint64_t start, std::uint64_t package_size);

}  // namespace s3unpack
