// The manifest parser: walks a manifest's PackagedFile elements and takes
// each one's Offset, Length and Name. It reads the bytes it is given and
// nothing else: no file, no output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace s3unpack {

inline constexpr std::string_view element_open = "<PackagedFile>";
inline constexpr std::string_view element_close = "</PackagedFile>";
inline constexpr std::size_t max_name_size = 256;  // a longer name is cut here

// How a search for the text between two tags came out: no opening tag, an
// opening tag without a closing one after it, or the text between them.
enum class TagOutcome { absent, unterminated, taken };

struct TagText {
    TagOutcome outcome = TagOutcome::absent;
    std::string_view text;  // the bytes between the tags, when taken
};

// One number field of an element. `value` is what the entry uses: 0 when
// the field is absent, the number when it is taken and fits 32-bit signed,
// nothing when it is unterminated or out of range.
struct NumberField {
    TagOutcome outcome = TagOutcome::absent;
    std::optional<std::int32_t> value = 0;
};

// The fields of one PackagedFile element. The name is a view into the
// manifest, present when both Name tags were found.
struct PackageEntry {
    NumberField offset;
    NumberField length;
    std::optional<std::string_view> name;
};

// Where a walk over a manifest's elements stands: `next_entry` gives the
// elements one after the other. The walk ends at the first element that is
// absent or unterminated, and `ended` then says which.
struct ManifestWalk {
    std::string_view manifest;
    std::size_t cursor = 0;                // where the search for the next element starts
    TagOutcome ended = TagOutcome::taken;  // taken while the walk goes on
};

// The fields of the next element, or nothing once the walk has ended.
std::optional<PackageEntry> next_entry(ManifestWalk& walk);

// Takes Offset, Length and Name from an element's content: each the text
// between the first opening tag and the first closing tag after it, the
// name cut at max_name_size, the numbers read whole.
PackageEntry parse_fields(std::string_view content);

// Finds the first `open` tag in `text`, and the first `close` tag after it.
TagText tag_text(std::string_view text, std::string_view open, std::string_view close);

// The decimal value of a text: leading white space, an optional sign, then
// digits up to the first non-digit; no digits gives 0. Nothing when the value
// does not fit 32-bit signed.
std::optional<std::int32_t> decimal_value(std::string_view text);

}  // namespace s3unpack
