#include "package_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "entry_scan.h"
#include "report.h"

namespace s3unpack {

namespace {

// Reads exactly `size` bytes at `position`; false on a short read.
bool read_at(std::FILE* file, std::uint64_t position, void* into, std::size_t size) {
    return seek_to(file, position) && std::fread(into, 1, size, file) == size;
}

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
    FileHandle file = open_file(path, "rb");
    if (!file) {
        report_unreadable(path);
        return std::nullopt;
    }
    // Every read seeks to an absolute position first, and entries are copied
    // by position from the file itself, so the stream's own buffer would
    // only add a copy.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);

    char magic[package_magic.size()];
    const std::size_t got = seek_to(file.get(), magic_offset)
                                ? std::fread(magic, 1, sizeof magic, file.get())
                                : 0;
    if (got == 0 && std::ferror(file.get())) {
        // Opened but unreadable, such as a directory: the path cannot be read.
        report_unreadable(path);
        return std::nullopt;
    }
    if (got != sizeof magic || std::memcmp(magic, package_magic.data(), sizeof magic) != 0) {
        report_not_a_package(path);
        return std::nullopt;
    }
    const std::optional<std::uint64_t> size = stream_size(file.get());
    if (!size) {
        report_unreadable(path);
        return std::nullopt;
    }
    static std::uint64_t packages_opened = 0;
    return PackageStream{std::move(file), *size, ++packages_opened};
}

std::optional<LoadedManifest> load_manifest(PackageStream& package) {
    unsigned char length_bytes[manifest_length_size];
    if (package.size < manifest_offset ||
        !read_at(package.file.get(), manifest_length_offset, length_bytes, sizeof length_bytes)) {
        return std::nullopt;
    }
    const std::int32_t length = little_endian_i32(length_bytes);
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
    std::size_t got = 0;
    if (wanted > 0 && seek_to(package.file.get(), manifest_offset)) {
        got = std::fread(bytes, 1, wanted, package.file.get());
    }
    const char* zero = static_cast<const char*>(std::memchr(bytes, '\0', got));
    loaded.manifest.text = std::string_view(bytes, zero ? static_cast<std::size_t>(zero - bytes) : got);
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
