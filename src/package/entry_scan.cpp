#include "entry_scan.h"

#include "name_rules.h"
#include "platform/report.h"

namespace s3unpack {

TagText tag_text(std::string_view text, std::string_view open, std::string_view close, std::size_t from) {
    const std::size_t start = text.find(open, from);
    if (start == std::string_view::npos) {
        return {TagOutcome::absent, {}, text.size()};
    }
    const std::size_t text_start = start + open.size();
    const std::size_t end = text.find(close, text_start);
    if (end == std::string_view::npos) {
        return {TagOutcome::unterminated, {}, text.size()};
    }
    return {TagOutcome::taken, text.substr(text_start, end - text_start), end + close.size()};
}

namespace {

// The white space that C skips before a number.
bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::optional<std::int32_t> decimal_value(std::string_view text) {
    std::string_view rest = text;
    while (!rest.empty() && is_c_space(rest.front())) {
        rest.remove_prefix(1);
    }
    const bool negative = rest.starts_with('-');
    if (negative || rest.starts_with('+')) {
        rest.remove_prefix(1);
    }
    // Accumulate the magnitude in 64 bits and stop as soon as it cannot fit.
    constexpr std::int64_t limit = std::int64_t{1} << 31;  // |INT32_MIN|
    std::int64_t magnitude = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9') {
            break;
        }
        magnitude = magnitude * 10 + (c - '0');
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

// One child field of an element, its text cut at max_field_size.
TagText field_text(std::string_view content, std::string_view open, std::string_view close) {
    TagText field = tag_text(content, open, close);
    field.text = field.text.substr(0, max_field_size);
    return field;
}

NumberField read_number(std::string_view content, std::string_view open, std::string_view close) {
    const TagText field = field_text(content, open, close);
    if (field.outcome == TagOutcome::absent) {
        return {};
    }
    if (field.outcome == TagOutcome::unterminated) {
        return {TagOutcome::unterminated, std::nullopt};
    }
    return {TagOutcome::taken, decimal_value(field.text)};
}

// "Offset not found!" or "Length not found!" for a field without its
// closing tag.
void report_unterminated(const NumberField& field, std::string_view tag) {
    if (field.outcome == TagOutcome::unterminated) {
        report(std::string(tag) + " not found!\n");
    }
}

}  // namespace

PackageEntry parse_fields(std::string_view content) {
    PackageEntry entry;
    entry.offset = read_number(content, "<Offset>", "</Offset>");
    entry.length = read_number(content, "<Length>", "</Length>");
    const TagText name = field_text(content, "<Name>", "</Name>");
    if (name.outcome == TagOutcome::taken) {
        entry.name.emplace(name.text);
    }
    return entry;
}

std::optional<PackageEntry> next_entry(ManifestWalk& walk) {
    if (walk.ended != TagOutcome::taken) {
        return std::nullopt;
    }
    const TagText element = tag_text(walk.manifest, element_open, element_close, walk.cursor);
    if (element.outcome != TagOutcome::taken) {
        walk.ended = element.outcome;
        return std::nullopt;
    }
    walk.cursor = element.next;
    return parse_fields(element.text);
}

void scan_entries(std::string_view manifest, PackageStream& package, std::int64_t data_start, OutputRun& run) {
    ManifestWalk walk{manifest};
    while (const std::optional<PackageEntry> entry = next_entry(walk)) {
        report_unterminated(entry->offset, "Offset");
        report_unterminated(entry->length, "Length");
        if (entry->name) {
            write_entry(*entry, package, data_start, run);
        }
    }
    if (walk.ended == TagOutcome::unterminated) {
        report("Nonterminating File Package!\n");
    }
}

namespace {

// Copies the entry's bytes from the package to the file of its name. False
// when the entry cannot be placed or any step of the copy fails; no
// incomplete file is left behind.
bool copy_entry(const PackageEntry& entry, PackageStream& package, std::int64_t data_start, OutputRun& run) {
    if (!entry.offset.value || !entry.length.value || *entry.length.value < 0 || !may_write_name(*entry.name)) {
        return false;
    }
    // data_start < 2^32 and |offset|, length < 2^31: no 64-bit overflow.
    const std::int64_t position = data_start + *entry.offset.value;
    const auto length = static_cast<std::uint64_t>(*entry.length.value);
    if (position < 0 || static_cast<std::uint64_t>(position) + length > package.size) {
        return false;
    }
    if (*entry.length.value >= flush_threshold) {
        flush_report();
    }
    const SourceRange source{package.file.get(), static_cast<std::uint64_t>(position), length};
    return put_output_file(*entry.name, source, run) == Failure::none;
}

}  // namespace

void write_entry(const PackageEntry& entry, PackageStream& package, std::int64_t data_start, OutputRun& run) {
    report("Extracting " + *entry.name + "...");
    report(copy_entry(entry, package, data_start, run) ? "success!\n" : "FAIL!\n");
}

}  // namespace s3unpack
