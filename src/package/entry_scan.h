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

// How a search for the text between two tags came out: no opening tag, an
// opening tag without a closing one after it, or the text between them.
enum class TagOutcome { absent, unterminated, taken };

struct TagText {
    TagOutcome outcome = TagOutcome::absent;
    std::string_view text;  // the bytes between the tags, when taken
    std::size_t next = 0;   // just past the closing tag when taken, else the end of the text
};

// One number field of an element. `value` is what the entry uses: 0 when
// the field is absent, the number when it is taken and fits 32-bit signed,
// nothing when it is unterminated or out of range.
struct NumberField {
    TagOutcome outcome = TagOutcome::absent;
    std::optional<std::int32_t> value = 0;
};

// The fields of one PackagedFile element.
struct PackageEntry {
    NumberField offset;
    NumberField length;
    std::optional<std::string> name;  // present when both Name tags were found
};

// One step of the walk: the next element at or after a cursor. An element
// that is absent ends the walk; one that is unterminated ends it too, and
// the rest of the manifest is not read.
struct ScanStep {
    TagOutcome element = TagOutcome::absent;
    PackageEntry entry;    // the element's fields, when taken
    std::size_t next = 0;  // where the next step starts: just past the element when taken
};

// Walks the manifest's elements in order and writes out every entry with a
// name, reporting on standard output. Ends at the first unterminated element.
void scan_entries(std::string_view manifest, PackageStream& package, std::int64_t data_start);

// The element at or after `cursor` and its fields; reads nothing but the
// manifest.
ScanStep next_entry(std::string_view manifest, std::size_t cursor);

// Takes Offset, Length and Name from an element's content, each field's
// text cut at max_field_size.
PackageEntry read_entry(std::string_view content);

// Finds the first `open` tag in `text` at or after `from`, and the first
// `close` tag after it.
TagText tag_text(std::string_view text, std::string_view open, std::string_view close, std::size_t from = 0);

// The decimal value of a text: leading white space, an optional sign, then
// digits up to the first non-digit; no digits gives 0. Nothing when the value
// does not fit 32-bit signed.
std::optional<std::int32_t> decimal_value(std::string_view text);

// Copies one entry's bytes into the file of its name in the working directory
// and prints "Extracting <name>..." followed by "success!" or "FAIL!".
void write_entry(const PackageEntry& entry, PackageStream& package, std::int64_t data_start);

}  // namespace s3unpack
