#include "extract_package.h"

#include <algorithm>
#include <new>
#include <optional>

#include "entry_scan.h"
#include "file_kind.h"
#include "name_rules.h"
#include "package_format.h"
#include "platform/letter_case.h"
#include "platform/package_file.h"
#include "platform/report.h"
#include "report_lines.h"

namespace s3unpack {

namespace {

// Loads the manifest of `length` bytes, as far as the package holds it (a
// length that claims more than the file holds never makes the storage grow
// past the file's size): nothing when there is no memory for it.
std::optional<ManifestText> load_manifest(PackageFile& file, std::uint64_t package_size, std::uint32_t length) {
    const std::uint64_t available = package_size - std::min<std::uint64_t>(package_size, header_size);
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, available));
    ManifestText manifest{std::unique_ptr<char[]>(new (std::nothrow) char[wanted]), {}};
    if (manifest.storage == nullptr) {
        return std::nullopt;
    }
    const std::int64_t got = read_at(file, header_size, manifest.storage.get(), wanted);
    const std::string_view read(manifest.storage.get(), static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    manifest.text = read.substr(0, read.find('\0'));  // a zero byte ends the manifest
    return manifest;
}

// Copies one named entry into the file of its name, if it may be written and
// the package holds its bytes.
Placed write_entry(const PackageEntry& entry, std::string_view name, const OpenedFile& package, std::uint64_t start,
                   OutputRun& output) {
    if (const Failure refused = name_failure(name); refused != Failure::none) {
        return {refused};
    }
    const std::optional<EntryRange> range =
        entry_range(entry.offset.value, entry.length.value, start, package.identity.file.size);
    if (!range) {
        return {Failure::not_in_package};
    }
    if (range->length >= large_entry_size) {
        flush_report();  // the name shows while the copy runs
    }
    return put_output_file(name, {package.file.get(), range->position, range->length, package.identity}, output);
}

}  // namespace

void extract_package(const char* path, RunState& run) {
    RunTally* const tally = run.tally ? &*run.tally : nullptr;
    const OpenedFile package = open_package_file(path);
    char head[header_size];
    const std::int64_t head_size = package.file ? read_at(*package.file, 0, head, sizeof head) : -1;
    if (head_size < 0) {
        report(unreadable_line(path));
        if (tally) {
            count_problem(*tally, path,
                          package.failure == OpenFailure::folder ? PackageProblem::folder : PackageProblem::unreadable);
        }
        return;
    }
    const std::string_view head_read(head, static_cast<std::size_t>(head_size));
    const Header header = read_header(head_read);
    std::optional<ManifestText> manifest;
    if (header.verdict == Header::package) {
        manifest = load_manifest(*package.file, package.identity.file.size, header.manifest_length);
    }
    if (!manifest) {
        report(not_a_package_line(path));
        if (tally) {
            // A package whose manifest finds no memory could not be read.
            count_problem(*tally, path,
                          header.verdict == Header::package ? PackageProblem::unreadable
                                                            : kind_of_other_file(head_read, path));
        }
        return;
    }

    ManifestWalk walk{manifest->text};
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
        compose_progress(run.report_line, *entry->name);
        report(run.report_line);
        const Placed placed = write_entry(*entry, *entry->name, package, data_start(header), run.output);
        report(result_line(placed.failure == Failure::none));
        if (tally && placed.failure == Failure::none) {
            count_written(*tally, path, *entry->name, in_one_case(resolved_path(*entry->name)), placed.replaced);
        } else if (tally) {
            count_failed(*tally, path, *entry->name, placed.failure);
        }
    }
    if (walk.ended == TagOutcome::unterminated) {
        report(nonterminating_line());
    }
    if (tally && walk.ended == TagOutcome::unterminated) {
        count_problem(*tally, path, PackageProblem::cut_short);
    } else if (tally && listed == 0) {
        count_problem(*tally, path, PackageProblem::no_files);
    }
}

}  // namespace s3unpack
