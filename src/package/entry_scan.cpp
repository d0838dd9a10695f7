#include "entry_scan.h"

#include <algorithm>

#include "output_file.h"
#include "report.h"

namespace s3unpack {

ElementSpan find_element(std::string_view manifest, std::size_t cursor) {
    const std::size_t open = manifest.find(element_open, cursor);
    if (open == std::string_view::npos) {
        return {};
    }
    const std::size_t content_start = open + element_open.size();
    const std::size_t close = manifest.find(element_close, content_start);
    if (close == std::string_view::npos) {
        return {ElementOutcome::unterminated, {}, manifest.size()};
    }
    return {ElementOutcome::found, manifest.substr(content_start, close - content_start),
            close + element_close.size()};
}

TagText tag_text(std::string_view content, std::string_view open, std::string_view close) {
    const std::size_t start = content.find(open);
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t text_start = start + open.size();
    const std::size_t end = content.find(close, text_start);
    if (end == std::string_view::npos) {
        return {TagOutcome::unterminated, {}};
    }
    return {TagOutcome::taken, content.substr(text_start, std::min(end - text_start, max_field_size))};
}

std::optional<std::int32_t> decimal_value(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Accumulate the magnitude in 64 bits and stop as soon as it cannot fit.
    constexpr std::int64_t limit = std::int64_t{1} << 31;  // |INT32_MIN|
    std::int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        magnitude = magnitude * 10 + (text[at] - '0');
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    if (!negative && magnitude == limit) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

namespace {

// Takes one number field of the element into `status` and `value`.
void read_number(std::string_view content, std::string_view open, std::string_view close,
                 FieldStatus& status, std::int32_t& value) {
    const TagText field = tag_text(content, open, close);
    if (field.outcome == TagOutcome::absent) {
        status = FieldStatus::absent;
    } else if (field.outcome == TagOutcome::unterminated) {
        status = FieldStatus::unterminated;
    } else if (const std::optional<std::int32_t> number = decimal_value(field.text)) {
        status = FieldStatus::taken;
        value = *number;
    } else {
        status = FieldStatus::out_of_range;
    }
}

// A field that is absent (its value 0) or holds a number; an unterminated
// field or one out of range leaves the entry without a usable value.
bool is_usable(FieldStatus status) {
    return status == FieldStatus::absent || status == FieldStatus::taken;
}

}  // namespace

PackageEntry read_entry(std::string_view content) {
    PackageEntry entry;
    read_number(content, "<Offset>", "</Offset>", entry.offset_status, entry.offset);
    read_number(content, "<Length>", "</Length>", entry.length_status, entry.length);
    const TagText name = tag_text(content, "<Name>", "</Name>");
    if (name.outcome == TagOutcome::taken) {
        entry.name.emplace(name.text);
    }
    return entry;
}

void scan_entries(std::string_view manifest, PackageStream& package, std::int64_t data_start) {
    std::size_t cursor = 0;
    for (;;) {
        const ElementSpan element = find_element(manifest, cursor);
        if (element.outcome == ElementOutcome::none) {
            return;
        }
        if (element.outcome == ElementOutcome::unterminated) {
            report("Nonterminating File Package!\n");
            return;
        }
        const PackageEntry entry = read_entry(element.content);
        if (entry.offset_status == FieldStatus::unterminated) {
            report("Offset not found!\n");
        }
        if (entry.length_status == FieldStatus::unterminated) {
            report("Length not found!\n");
        }
        if (entry.name) {
            write_entry(entry, package, data_start);
        }
        cursor = element.next;
    }
}

namespace {

// Copies the entry's bytes from the package to the file of its name. False
// when the entry cannot be placed or any step of the copy fails; no
// incomplete file is left behind.
bool copy_entry(const PackageEntry& entry, PackageStream& package, std::int64_t data_start) {
    if (!is_usable(entry.offset_status) || !is_usable(entry.length_status) || entry.length < 0 ||
        !is_confined_name(*entry.name)) {
        return false;
    }
    // data_start < 2^32 and |offset|, length < 2^31: no 64-bit overflow.
    const std::int64_t position = data_start + entry.offset;
    if (position < 0 ||
        static_cast<std::uint64_t>(position) + static_cast<std::uint64_t>(entry.length) > package.size) {
        return false;
    }
    if (entry.length >= flush_threshold) {
        flush_report();
    }
    const SourceRange source{package.file.get(), static_cast<std::uint64_t>(position),
                             static_cast<std::uint64_t>(entry.length)};
    return put_output_file(*entry.name, source);
}

}  // namespace

void write_entry(const PackageEntry& entry, PackageStream& package, std::int64_t data_start) {
    report("Extracting " + *entry.name + "...");
    report(copy_entry(entry, package, data_start) ? "success!\n" : "FAIL!\n");
}

}  // namespace s3unpack
