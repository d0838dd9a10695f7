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

#include "package_stream.h"
#include "run_state.h"

namespace s3unpack {

inline constexpr std::uint64_t magic_offset = 4;
inline constexpr std::string_view package_magic = "TS3Pack";
inline constexpr std::uint64_t manifest_length_offset = 13;
inline constexpr std::size_t manifest_length_size = 4;
inline constexpr std::uint64_t manifest_offset = 17;  // also the size of the header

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
void extract_package(const char* path, RunState& run);

// The package opened, or what kept it from being one.
struct OpenedPackage {
    std::optional<PackageStream> package;
    PackageProblem problem = PackageProblem::none;  // when there is none
};

// Opens the package and checks its magic; prints the failure line and yields
// no package when the path cannot be read or is not a package.
OpenedPackage open_package(const char* path);

// Takes the manifest length and the manifest, from the package's head and,
// for a manifest longer than that, from the package. Yields nothing when the
// header is cut short, the length is negative or the manifest does not fit
// in memory.
std::optional<LoadedManifest> load_manifest(PackageStream& package);

}  // namespace s3unpack
