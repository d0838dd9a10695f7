// The walk over a manifest's PackagedFile elements and the copy of each entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "name_rules.h"
#include "package_format.h"

namespace s3unpack {

inline constexpr std::string_view element_open = "<PackagedFile>";
inline constexpr std::string_view element_close = "</PackagedFile>";
inline constexpr std::size_t max_field_size = 256;  // longer field texts are cut here

// Entries at least this large flush the report before they are copied, so
// that the name shows while the copy runs.
inline constexpr std::int64_t flush_threshold = 1 << 20;

enum class TagOutcome { absent, unterminated, taken };

// One child field of an element. When taken, `text` holds the bytes between
// the tags, cut at max_field_size.
struct TagText {
    TagOutcome outcome = TagOutcome::absent;
    std::string_view text;
};

// Why a number field holds or lacks its value.
enum class FieldStatus { absent, unterminated, out_of_range, taken };

// The fields of one PackagedFile element. An absent Offset or Length is 0.
struct PackageEntry {
    FieldStatus offset_status = FieldStatus::absent;
    std::int32_t offset = 0;
    FieldStatus length_status = FieldStatus::absent;
    std::int32_t length = 0;
    std::optional<std::string> name;  // present when both Name tags were found
};

// One element found by find_element.
enum class ElementOutcome { none, unterminated, found };
struct ElementSpan {
    ElementOutcome outcome = ElementOutcome::none;
    std::string_view content;  // the bytes between the opening and closing tag
    std::size_t next = 0;      // where the search for the next element starts
};

// Walks the manifest's elements in order and writes out every entry with a
// name, reporting on standard output. Ends at the first unterminated element.
void scan_entries(std::string_view manifest, PackageStream& package, std::int64_t data_start);

// Finds the first element at or after `cursor`.
ElementSpan find_element(std::string_view manifest, std::size_t cursor);

// Takes Offset, Length and Name from an element's content.
PackageEntry read_entry(std::string_view content);

// Finds the first `open` tag in `content` and the first `close` tag after it.
TagText tag_text(std::string_view content, std::string_view open, std::string_view close);

// The decimal value of a text: leading white space, an optional sign, then
// digits up to the first non-digit; no digits gives 0. Nothing when the value
// does not fit 32-bit signed.
std::optional<std::int32_t> decimal_value(std::string_view text);

// Copies one entry's bytes into the file of its name in the working directory
// and prints "Extracting <name>..." followed by "success!" or "FAIL!".
void write_entry(const PackageEntry& entry, PackageStream& package, std::int64_t data_start);

}  // namespace s3unpack
