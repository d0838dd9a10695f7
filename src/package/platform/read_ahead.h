// Small entries read ahead, the same on every platform: most packages lay
// their entries out one after the other, so one read of the package serves
// a small entry and the small entries that follow it, within the same
// package only.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "package/source_range.h"

namespace s3unpack {

// An entry below this length is read together with what follows it in the
// package, up to this length in all; a small entry out of order costs no
// more than one such read.
inline constexpr std::size_t read_ahead_size = std::size_t{64} << 10;

// True for a range that is served from the bytes read ahead: a small one
// (an empty one too) of a package whose place in the run is known.
bool reads_ahead(const SourceRange& source);

// The bytes of such a range: from the bytes read ahead when they hold it and
// the package still holds the whole range (it may have been cut short since
// they were read), or else from a fresh read. Nothing when the package does
// not hold the whole range. Valid until the next call.
std::optional<std::string_view> read_ahead_bytes(const SourceRange& source);

}  // namespace s3unpack
