#include "entry_scan.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "name_rules.h"
#include "shown_name.h"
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

// The child fields of an element, in the order they are taken.
enum Field { offset_field, length_field, name_field, field_count };

struct FieldTags {
    std::string_view open;
    std::string_view close;
};
constexpr FieldTags field_tags[field_count] = {
    {"<Offset>", "</Offset>"}, {"<Length>", "</Length>"}, {"<Name>", "</Name>"}};

using FieldTexts = std::array<TagText, field_count>;

// Each field's text in the element content that starts at `from` in `text`,
// as tag_text would find it there (the first opening tag, and the first
// closing tag after it), each cut at max_field_size; and where the content
// ends: at the first element_close, or npos when there is none. One pass over
// the content's '<' bytes does it all, since every tag begins with one, and
// the byte after it (or after "</") tells which tag it can be.
std::size_t read_content(std::string_view text, std::size_t from, FieldTexts& fields) {
    std::array<std::size_t, field_count> text_start{};
    for (std::size_t at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at + 1)) {
        const std::string_view rest = text.substr(at);
        const bool closing = rest.size() > 2 && rest[1] == '/';
        const char letter = rest.size() > 1 ? rest[closing ? 2 : 1] : '\0';
        if (closing && letter == element_close[2] && rest.starts_with(element_close)) {
            return at;
        }
        const FieldTags* const tags = std::find_if(std::begin(field_tags), std::end(field_tags),
                                                   [letter](const FieldTags& field) { return field.open[1] == letter; });
        if (tags == std::end(field_tags)) {
            continue;
        }
        const auto i = static_cast<std::size_t>(tags - field_tags);
        TagText& field = fields[i];
        if (!closing && field.outcome == TagOutcome::absent && rest.starts_with(tags->open)) {
            field.outcome = TagOutcome::unterminated;
            text_start[i] = at + tags->open.size();
        } else if (closing && field.outcome == TagOutcome::unterminated && rest.starts_with(tags->close)) {
            const std::string_view taken = text.substr(text_start[i], at - text_start[i]);
            field = {TagOutcome::taken, taken.substr(0, max_field_size), at + tags->close.size()};
        }
    }
    return std::string_view::npos;
}

NumberField number_field(const TagText& field) {
    if (field.outcome == TagOutcome::absent) {
        return {};
    }
    if (field.outcome == TagOutcome::unterminated) {
        return {TagOutcome::unterminated, std::nullopt};
    }
    return {TagOutcome::taken, decimal_value(field.text)};
}

PackageEntry entry_of(const FieldTexts& fields) {
    PackageEntry entry;
    entry.offset = number_field(fields[offset_field]);
    entry.length = number_field(fields[length_field]);
    if (fields[name_field].outcome == TagOutcome::taken) {
        entry.name.emplace(fields[name_field].text);
    }
    return entry;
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
    FieldTexts fields{};
    read_content(content, 0, fields);
    return entry_of(fields);
}

std::optional<PackageEntry> next_entry(ManifestWalk& walk) {
    if (walk.ended != TagOutcome::taken) {
        return std::nullopt;
    }
    const std::size_t open = walk.manifest.find(element_open, walk.cursor);
    if (open == std::string_view::npos) {
        walk.ended = TagOutcome::absent;
        return std::nullopt;
    }
    FieldTexts fields{};
    const std::size_t close = read_content(walk.manifest, open + element_open.size(), fields);
    if (close == std::string_view::npos) {
        walk.ended = TagOutcome::unterminated;
        return std::nullopt;
    }
    walk.cursor = close + element_close.size();
    return entry_of(fields);
}

void scan_entries(std::string_view manifest, PackageStream& package, std::int64_t data_start, RunState& run) {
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
        count_problem(run.tally, package.path, PackageProblem::cut_short);
    }
}

namespace {

// Copies the entry's bytes from the package to the file of its name:
// Failure::none, or why the entry cannot be placed or a step of the copy
// failed; no incomplete file is left behind.
Failure copy_entry(const PackageEntry& entry, PackageStream& package, std::int64_t data_start, OutputRun& run) {
    if (const Failure refused = name_failure(*entry.name); refused != Failure::none) {
        return refused;
    }
    if (!entry.offset.value || !entry.length.value || *entry.length.value < 0) {
        return Failure::not_in_package;  // numbers the package cannot mean
    }
    // data_start < 2^32 and |offset|, length < 2^31: no 64-bit overflow.
    const std::int64_t position = data_start + *entry.offset.value;
    const auto length = static_cast<std::uint64_t>(*entry.length.value);
    if (position < 0 || static_cast<std::uint64_t>(position) + length > package.size) {
        return Failure::not_in_package;
    }
    if (*entry.length.value >= flush_threshold) {
        flush_report();
    }
    const SourceRange source{package.file.get(), static_cast<std::uint64_t>(position), length, package.id};
    return put_output_file(*entry.name, source, run);
}

}  // namespace

void write_entry(const PackageEntry& entry, PackageStream& package, std::int64_t data_start, RunState& run) {
    std::string& line = run.report_line;
    line.assign("Extracting ");
    append_shown_name(line, *entry.name);
    line += "...";
    report(line);
    const Failure failure = copy_entry(entry, package, data_start, run.output);
    report(failure == Failure::none ? "success!\n" : "FAIL!\n");
    if (failure == Failure::none) {
        count_written(run.tally);
    } else {
        count_failed(run.tally, package.path, *entry.name, failure);
    }
}

}  // namespace s3unpack
