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

OpenedPackage open_package(const char* path) {
    FileHandle file = open_for_reading(path);
    const std::optional<FileFacts> facts = file ? measure(file.get()) : std::nullopt;
    if (!facts) {
        report_unreadable(path);
        return {std::nullopt, PackageProblem::unreadable};
    }
    // At least as far as the magic, so that a file that cannot be read by
    // position (a folder, a pipe, which reports no size) is asked all the
    // same, and fails: every read of the package is by position, so such a
    // file cannot be read at all, whatever it holds.
    constexpr std::size_t magic_end = magic_offset + package_magic.size();
    const auto wanted = static_cast<std::size_t>(std::clamp<std::uint64_t>(facts->size, magic_end, head_size));
    std::unique_ptr<char[]> head(new (std::nothrow) char[wanted]);
    const std::int64_t got = head ? read_at(file.get(), 0, head.get(), wanted) : -1;
    if (got < 0) {
        report_unreadable(path);
        return {std::nullopt, PackageProblem::unreadable};
    }
    const auto head_length = static_cast<std::size_t>(got);
    if (head_length < magic_end || std::string_view(head.get() + magic_offset, package_magic.size()) != package_magic) {
        report_not_a_package(path);
        return {std::nullopt, PackageProblem::not_a_package};
    }
    return {PackageStream{path, std::move(file), facts->size, facts->id, std::move(head), head_length}};
}

std::optional<LoadedManifest> load_manifest(PackageStream& package) {
    if (package.head_length < manifest_offset) {
        return std::nullopt;
    }
    const std::int32_t length =
        little_endian_i32(reinterpret_cast<const unsigned char*>(package.head.get() + manifest_length_offset));
    if (length < 0) {
        return std::nullopt;
    }
    // A length that claims more than the file holds is read as far as the
    // file goes; the buffer never grows past the file's real size.
    const std::uint64_t available = std::max<std::uint64_t>(package.size, manifest_offset) - manifest_offset;
    const auto wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(length), available));

    LoadedManifest loaded;
    loaded.data_start = static_cast<std::int64_t>(manifest_offset) + length;
    const std::size_t in_head = package.head_length - manifest_offset;
    const std::size_t beyond_head = wanted - std::min(wanted, in_head);
    std::size_t got = 0;
    const char* bytes = nullptr;
    if (beyond_head == 0) {
        // The whole manifest came with the head.
        loaded.manifest.buffer = std::move(package.head);
        bytes = loaded.manifest.buffer.get() + manifest_offset;
        got = wanted;
    } else {
        loaded.manifest.buffer.reset(new (std::nothrow) char[wanted]);
        char* into = loaded.manifest.buffer.get();
        if (into == nullptr) {
            return std::nullopt;  // a manifest too large for the memory at hand
        }
        std::memcpy(into, package.head.get() + manifest_offset, in_head);
        const std::int64_t rest = read_at(package.file.get(), manifest_offset + in_head, into + in_head, beyond_head);
        got = in_head + static_cast<std::size_t>(std::max<std::int64_t>(rest, 0));
        bytes = into;
    }
    const char* zero = static_cast<const char*>(std::memchr(bytes, '\0', got));
    loaded.manifest.text = std::string_view(bytes, zero ? static_cast<std::size_t>(zero - bytes) : got);
    return loaded;
}

void extract_package(const char* path, RunState& run) {
    OpenedPackage opened = open_package(path);
    if (!opened.package) {
        count_problem(run.tally, path, opened.problem);
        return;
    }
    std::optional<PackageStream>& package = opened.package;
    std::optional<LoadedManifest> loaded = load_manifest(*package);
    if (!loaded) {
        report_not_a_package(path);
        count_problem(run.tally, path, PackageProblem::not_a_package);
        return;
    }
    scan_entries(loaded->manifest.text, *package, loaded->data_start, run);
}

}  // namespace s3unpack
