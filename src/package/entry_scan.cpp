/*
 * Cuts entry fields out of manifest text by plain substring search, so tags must match byte for
 * byte, letter case included. next_entry finds one element, moves the cursor in the caller's
 * ManifestWalk past it and hands the content to parse_fields, which runs tag_text once per field
 * and sends the numbers through number_field to decimal_value. Names are views, not copies, so the
 * manifest's storage must outlive the entries.
 */
#include "entry_scan.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace s3unpack {

TagText tag_text(std::string_view text, std::string_view open, std::string_view close) {
    const std::size_t start = text.find(open);
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t text_start = start + open.size();
    const std::size_t end = text.find(close, text_start);
    if (end == std::string_view::npos) {
        return {TagOutcome::unterminated, {}};
    }
    return {TagOutcome::taken, text.substr(text_start, end - text_start)};
}

std::optional<std::int32_t> decimal_value(std::string_view text) {
    // The white space that C skips before a number.
    text.remove_prefix(std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size()));
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) {
        text.remove_prefix(1);
    }
    std::uint32_t magnitude = 0;
    // Reading into an unsigned type makes from_chars refuse a second sign, so "+-5" counts as no
    // digits and gives 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error == std::errc::invalid_argument) {
        return 0;  // no digits
    }
    constexpr std::uint32_t largest = std::numeric_limits<std::int32_t>::max();
    // The negative side reaches one further: -2147483648 has magnitude 2147483648, which is
    // accepted, while the same digits without the minus give nothing.
    if (error == std::errc::result_out_of_range || magnitude > largest + (negative ? 1u : 0u)) {
        return std::nullopt;
    }
    // Negated in 64 bits because magnitude 2147483648 has no positive 32-bit signed form.
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                    : static_cast<std::int32_t>(magnitude);
}

namespace {

NumberField number_field(const TagText& field) {
    switch (field.outcome) {
        case TagOutcome::absent:
            return {};
        case TagOutcome::unterminated:
            return {TagOutcome::unterminated, std::nullopt};
        case TagOutcome::taken:
            break;
    }
    return {TagOutcome::taken, decimal_value(field.text)};
}

}  // namespace

PackageEntry parse_fields(std::string_view content) {
    PackageEntry entry;
    entry.offset = number_field(tag_text(content, "<Offset>", "</Offset>"));
    entry.length = number_field(tag_text(content, "<Length>", "</Length>"));
    if (const TagText name = tag_text(content, "<Name>", "</Name>"); name.outcome == TagOutcome::taken) {
        entry.name = name.text.substr(0, max_name_size);
    }
    return entry;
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
    const std::size_t content = open + element_open.size();
    const std::size_t close = walk.manifest.find(element_close, content);
    if (close == std::string_view::npos) {
        walk.ended = TagOutcome::unterminated;
        return std::nullopt;
    }
    walk.cursor = close + element_close.size();
    // The fields are searched only inside this element, so a tag left open here cannot pair with a
    // closing tag in a later one.
    return parse_fields(walk.manifest.substr(content, close - content));
}

}  // namespace s3unpack
