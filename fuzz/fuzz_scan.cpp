// Walks each input as an in-memory manifest with the scan's own walk: the
// element search and the field reading, without files.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "package/entry_scan.h"
#include "package/name_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using s3unpack::TagOutcome;
    const std::string_view manifest(reinterpret_cast<const char*>(data), size);
    s3unpack::ManifestWalk walk{manifest};
    for (std::size_t cursor = walk.cursor;; cursor = walk.cursor) {
        const std::optional<s3unpack::PackageEntry> found = s3unpack::next_entry(walk);
        if (!found) {
            break;
        }
        // The walk must move forward and stay inside the manifest.
        if (walk.cursor <= cursor || walk.cursor > manifest.size()) {
            std::abort();
        }
        const s3unpack::PackageEntry& entry = *found;
        if (entry.name && entry.name->size() > s3unpack::max_name_size) {
            std::abort();
        }
        // An absent number counts as 0, an unterminated one has no value.
        for (const s3unpack::NumberField& field : {entry.offset, entry.length}) {
            if ((field.outcome == TagOutcome::absent && field.value != 0) ||
                (field.outcome == TagOutcome::unterminated && field.value)) {
                std::abort();
            }
        }
        if (entry.name) {
            (void)s3unpack::may_write_name(*entry.name);
        }
    }
    // A walk ends as the element it could not take: absent or unterminated.
    if (walk.ended == TagOutcome::taken) {
        std::abort();
    }
    return 0;
}
