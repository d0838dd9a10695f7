// Walks each input as an in-memory manifest, step by step as the scan does:
// the element search and the field reading, without files.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "package/entry_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using s3unpack::TagOutcome;
    const std::string_view manifest(reinterpret_cast<const char*>(data), size);
    std::size_t cursor = 0;
    for (;;) {
        const s3unpack::ScanStep step = s3unpack::next_entry(manifest, cursor);
        if (step.element != TagOutcome::taken) {
            break;
        }
        // The walk must move forward and stay inside the manifest.
        if (step.next <= cursor || step.next > manifest.size()) {
            std::abort();
        }
        const s3unpack::PackageEntry& entry = step.entry;
        if (entry.name && entry.name->size() > s3unpack::max_field_size) {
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
            (void)s3unpack::is_confined_name(*entry.name);
        }
        cursor = step.next;
    }
    return 0;
}
