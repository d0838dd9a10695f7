// The Sims3Pack layout and the run of one package from opening to closing.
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

#include "platform/file_io.h"

namespace s3unpack {

inline constexpr std::uint64_t magic_offset = 4;
inline constexpr std::string_view package_magic = "TS3Pack";
inline constexpr std::uint64_t manifest_length_offset = 13;
inline constexpr std::size_t manifest_length_size = 4;
inline constexpr std::uint64_t manifest_offset = 17;  // also the size of the header

// How much of the package is read at once when it is opened: the header
// and, for all but the largest manifests, the whole manifest.
inline constexpr std::size_t head_size = std::size_t{8} << 10;

// The package opened for binary reading, with its size measured once and
// its first bytes read.
struct PackageStream {
    FileHandle file;
    std::uint64_t size = 0;
    std::uint64_t serial = 0;  // this package's place among the packages opened in the run, from 1
    std::unique_ptr<char[]> head;  // the package's first head_length bytes, at most head_size
    std::size_t head_length = 0;
};

// The manifest as loaded: its bytes up to the first zero byte or to the end
// of what the file holds, whichever comes first.
struct ManifestText {
    std::unique_ptr<char[]> buffer;
    std::string_view text;
};

struct LoadedManifest {
    ManifestText manifest;
    std::int64_t data_start = 0;  // 17 + L: where entry offsets count from
};

// Unpacks every entry of the package at `path` into the current working
// directory, reporting each step on standard output.
void extract_package(const char* path);

// Opens the package and checks its magic; prints the failure line and yields
// nothing when the path cannot be read or is not a package.
std::optional<PackageStream> open_package(const char* path);

// Takes the manifest length and the manifest, from the package's head and,
// for a manifest longer than that, from the package. Yields nothing when the
// header is cut short, the length is negative or the manifest does not fit
// in memory.
std::optional<LoadedManifest> load_manifest(PackageStream& package);

}  // namespace s3unpack
