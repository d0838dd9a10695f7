// Builds Sims3Pack bytes for tests, fuzz seeds, the demo and benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace s3unpack::testing {

// The 17-byte header: 4 free bytes, the magic, 2 free bytes, then the
// manifest length as 32-bit little-endian.
std::string package_header(std::int32_t manifest_length, std::string_view magic = "TS3Pack");

// Header, manifest and data area, with the manifest length taken from `manifest`.
std::string package_bytes(std::string_view manifest, std::string_view data);

struct FixtureEntry {
    std::string name;
    std::string bytes;
};

enum class Layout {
    lines,     // one tag per line, CRLF line ends, as real packages are written
    one_line,  // the whole manifest without a break
};

// A PackagedFile element with the given field texts, in the order given.
std::string packaged_file(std::string_view name, std::string_view offset, std::string_view length,
                          Layout layout = Layout::lines);

// A manifest of `elements` inside a bare root element, one tag per line.
std::string manifest_of(std::string_view elements);

// A package holding `entries`, their data laid out one after the other: a
// manifest_of one packaged_file (Name, Length, Offset) per entry.
std::string package_of(const std::vector<FixtureEntry>& entries);

// A complete, realistic package holding `entries`, their data laid out one
// after the other: XML declaration, root element with DisplayName,
// Description, localized names and, for each entry, Type, Name, Length,
// Offset, Crc, Guid and ContentType in varying order.
std::string realistic_package(const std::vector<FixtureEntry>& entries, Layout layout = Layout::lines);

// The name of entry `index` of numbered_entries: e0.package, e1.package, ...
std::string numbered_name(std::size_t index);

// `count` entries, numbered_name(i) holding bytes_of(i), in the order of their numbers.
std::vector<FixtureEntry> numbered_entries(std::size_t count, const std::function<std::string(std::size_t)>& bytes_of);

// Writes package_of(entries) to `path`, an entry at a time, without making
// the whole package in memory first.
void write_package(const std::filesystem::path& path, const std::vector<FixtureEntry>& entries);

// The bytes of a large entry that cost next to nothing to make: zero bytes
// but for a mark at the start of each mebibyte (1 to 255, over and over), so
// that a copy cut short, or a file of the right size never written, does not
// pass for the entry.
std::string large_entry_bytes(std::size_t length);

// Writes to `path` the package of `entries` as package_of lays it out, but
// with the entry named `large` holding large_entry_bytes(length) in place of
// its bytes in `entries`, laid out after the others': only its marks are
// written, the zero bytes between them left as holes in the file.
void write_package_with_large_entry(const std::filesystem::path& path, const std::vector<FixtureEntry>& entries,
                                    std::string_view large, std::size_t length);

// A package that write_package_with_large_entry writes: `entries`, the one
// named `large` holding large_entry_bytes(length).
struct WithLargeEntry {
    std::vector<FixtureEntry> entries;
    std::string large;
    std::size_t length;
};

// Whole-file writes and reads, in binary.
void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

// Deterministic pseudo-random bytes.
std::string random_bytes(std::size_t size, std::uint64_t seed);

}  // namespace s3unpack::testing
