#include "extract_package.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "entry_scan.h"
#include "file_kind.h"
#include "name_rules.h"
#include "package_format.h"
#include "platform/package_file.h"
#include "platform/report.h"
#include "report_lines.h"

namespace s3unpack {

namespace {

// The manifest, loaded: its text, or why it could not be taken.
struct LoadedManifest {
    std::optional<ManifestText> manifest;
    PackageProblem problem = PackageProblem::none;
};

// Loads the manifest of `length` bytes, as far as the package holds it (a
// length that claims more than the file holds never makes the storage grow
// past the file's size).
LoadedManifest load_manifest(PackageFile& file, std::uint64_t package_size, std::uint32_t length) {
    const std::uint64_t available = package_size - std::min<std::uint64_t>(package_size, header_size);
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, available));
    ManifestText manifest{std::unique_ptr<char[]>(new (std::nothrow) char[wanted]), {}};
    if (manifest.storage == nullptr) {
        return {std::nullopt, PackageProblem::manifest_out_of_memory};
    }
    const ReadBytes got = read_at(file, header_size, manifest.storage.get(), wanted);
    if (got.failure != Failure::none) {
        return {std::nullopt, PackageProblem::manifest_unread};
    }
    const std::string_view read(manifest.storage.get(), got.count);
    manifest.text = read.substr(0, read.find('\0'));  // a zero byte ends the manifest
    return {std::move(manifest), PackageProblem::none};
}

// Copies one named entry into the file of its name, if it may be written and
// the package holds its bytes.
EntryOutcome write_entry(const PackageEntry& entry, std::string_view name, const OpenedFile& package,
                         std::uint64_t start, OutputRun& output) {
    if (const Failure refused = name_failure(name); refused != Failure::none) {
        return {name, refused};
    }
    const std::optional<EntryRange> range =
        entry_range(entry.offset.value, entry.length.value, start, package.identity.file.size);
    if (!range) {
        return {name, Failure::not_in_package};
    }
    if (range->length >= large_entry_size) {
        flush_report();  // the name shows while the copy runs
    }
    const Placed placed =
        put_output_file(name, {package.file.get(), range->position, range->length, package.identity}, output);
    return {name, placed.failure, placed.replaced};
}

// Unpacks each entry of the package whose manifest is `manifest`, telling
// each as it comes: what became of the package as a whole.
PackageProblem unpack_entries(std::string_view manifest, const OpenedFile& package, const Header& header,
                              std::string_view path, RunState& run) {
    ManifestWalk walk{manifest};
    std::size_t listed = 0;  // the entries with a name
    while (const std::optional<PackageEntry> entry = next_entry(walk)) {
        if (entry->offset.outcome == TagOutcome::unterminated) {
            report(offset_not_found_line());
        }
        if (entry->length.outcome == TagOutcome::unterminated) {
            report(length_not_found_line());
        }
        if (!entry->name) {
            continue;  // an element without a name writes nothing
        }
        ++listed;
        tell_started(run, *entry->name);
        tell_entry(run, path, write_entry(*entry, *entry->name, package, data_start(header), run.output));
    }
    if (walk.ended == TagOutcome::unterminated) {
        return PackageProblem::cut_short;
    }
    return listed == 0 ? PackageProblem::no_files : PackageProblem::none;
}

// Opens the package, checks its header, loads its manifest and unpacks its
// entries: what became of it as a whole.
PackageProblem unpack(const char* path, RunState& run) {
    const OpenedFile package = open_package_file(path);
    if (!package.file) {
        return package.failure == OpenFailure::folder ? PackageProblem::folder : PackageProblem::unreadable;
    }
    char head[header_size];
    const ReadBytes head_read = read_at(*package.file, 0, head, sizeof head);
    if (head_read.failure != Failure::none) {
        return PackageProblem::first_bytes_unread;
    }
    const std::string_view head_bytes(head, head_read.count);
    const Header header = read_header(head_bytes);
    if (header.verdict != Header::package) {
        return kind_of_other_file(head_bytes, path);
    }
    const LoadedManifest loaded = load_manifest(*package.file, package.identity.file.size, header.manifest_length);
    if (!loaded.manifest) {
        return loaded.problem;
    }
    return unpack_entries(loaded.manifest->text, package, header, path, run);
}

}  // namespace

void extract_package(const char* path, RunState& run) { tell_package(run, path, unpack(path, run)); }

}  // namespace s3unpack
