// The walk over a manifest's PackagedFile elements and the copy of each entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "package_stream.h"
#include "run_state.h"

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

// Where a walk over a manifest's elements stands: `next_entry` gives the
// elements one after the other. The walk ends at the first element that is
// absent or unterminated, and `ended` then says which.
struct ManifestWalk {
    std::string_view manifest;
    std::size_t cursor = 0;                 // where the search for the next element starts
    TagOutcome ended = TagOutcome::taken;   // taken while the walk goes on
};

// The fields of the next element, or nothing once the walk has ended.
std::optional<PackageEntry> next_entry(ManifestWalk& walk);

// Walks the manifest's elements in order and writes out every entry with a
// name, reporting on standard output. Ends at the first unterminated element.
void scan_entries(std::string_view manifest, PackageStream& package, std::int64_t data_start, RunState& run);

// Takes Offset, Length and Name from an element's content, each field's
// text cut at max_field_size.
PackageEntry parse_fields(std::string_view content);

// Finds the first `open` tag in `text` at or after `from`, and the first
// `close` tag after it.
TagText tag_text(std::string_view text, std::string_view open, std::string_view close, std::size_t from = 0);

// The decimal value of a text: leading white space, an optional sign, then
// digits up to the first non-digit; no digits gives 0. Nothing when the value
// does not fit 32-bit signed.
std::optional<std::int32_t> decimal_value(std::string_view text);

// Copies one entry's bytes into the file of its name in the working directory
// and prints "Extracting <name>..." followed by "success!" or "FAIL!", and
// counts it in the run's tally.
void write_entry(const PackageEntry& entry, PackageStream& package, std::int64_t data_start, RunState& run);

}  // namespace s3unpack
