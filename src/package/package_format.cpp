#include "package_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "entry_scan.h"
#include "platform/report.h"

namespace s3unpack {

namespace {

std::int32_t little_endian_i32(const unsigned char* bytes) {
    const std::uint32_t value = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
                                (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
    return static_cast<std::int32_t>(value);
}

// "Couldn't stat PATH": the package cannot be opened or read.
void report_unreadable(const char* path) { report("Couldn't stat " + std::string(path) + '\n'); }

// "PATH: Not a Sims3Pack?": the file is not a package, or its header or
// manifest cannot be taken.
void report_not_a_package(const char* path) { report(std::string(path) + ": Not a Sims3Pack?\n"); }

}  // namespace

std::optional<PackageStream> open_package(const char* path) {
    FileHandle file = open_for_reading(path);
    if (!file) {
        report_unreadable(path);
        return std::nullopt;
    }
    // Every read of the package is by position, so one that cannot be read
    // that way (a folder, a pipe) cannot be read at all, whatever it holds.
    char magic[package_magic.size()];
    const std::int64_t got = read_at(file.get(), magic_offset, magic, sizeof magic);
    const std::optional<std::uint64_t> size = current_size(file.get());
    if (got < 0 || !size) {
        report_unreadable(path);
        return std::nullopt;
    }
    if (got != sizeof magic || std::memcmp(magic, package_magic.data(), sizeof magic) != 0) {
        report_not_a_package(path);
        return std::nullopt;
    }
    static std::uint64_t packages_opened = 0;
    return PackageStream{std::move(file), *size, ++packages_opened};
}

std::optional<LoadedManifest> load_manifest(PackageStream& package) {
    char length_bytes[manifest_length_size];
    if (package.size < manifest_offset ||
        read_at(package.file.get(), manifest_length_offset, length_bytes, sizeof length_bytes) !=
            static_cast<std::int64_t>(sizeof length_bytes)) {
        return std::nullopt;
    }
    const std::int32_t length = little_endian_i32(reinterpret_cast<const unsigned char*>(length_bytes));
    if (length < 0) {
        return std::nullopt;
    }
    // A length that claims more than the file holds is read as far as the
    // file goes; the buffer never grows past the file's real size.
    const std::uint64_t available = package.size - manifest_offset;
    const auto wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(length), available));

    LoadedManifest loaded;
    loaded.data_start = static_cast<std::int64_t>(manifest_offset) + length;
    loaded.manifest.buffer.reset(new (std::nothrow) char[wanted]);
    char* bytes = loaded.manifest.buffer.get();
    if (bytes == nullptr) {
        return std::nullopt;  // a manifest too large for the memory at hand
    }
    const std::int64_t got = wanted > 0 ? read_at(package.file.get(), manifest_offset, bytes, wanted) : 0;
    const auto text_size = static_cast<std::size_t>(got < 0 ? 0 : got);
    const char* zero = static_cast<const char*>(std::memchr(bytes, '\0', text_size));
    loaded.manifest.text = std::string_view(bytes, zero ? static_cast<std::size_t>(zero - bytes) : text_size);
    return loaded;
}

void extract_package(const char* path) {
    std::optional<PackageStream> package = open_package(path);
    if (!package) {
        return;
    }
    std::optional<LoadedManifest> loaded = load_manifest(*package);
    if (!loaded) {
        report_not_a_package(path);
        return;
    }
    scan_entries(loaded->manifest.text, *package, loaded->data_start);
}

}  // namespace s3unpack
