// Walks each input as an in-memory manifest: the element search and the
// field reading, without files.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "package/entry_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view manifest(reinterpret_cast<const char*>(data), size);
    std::size_t cursor = 0;
    for (;;) {
        const s3unpack::ElementSpan element = s3unpack::find_element(manifest, cursor);
        if (element.outcome != s3unpack::ElementOutcome::found) {
            break;
        }
        // The walk must move forward and stay inside the manifest.
        if (element.next <= cursor || element.next > manifest.size() ||
            element.content.data() < manifest.data() ||
            element.content.data() + element.content.size() > manifest.data() + manifest.size()) {
            std::abort();
        }
        const s3unpack::PackageEntry entry = s3unpack::read_entry(element.content);
        if (entry.name && entry.name->size() > s3unpack::max_field_size) {
            std::abort();
        }
        if (entry.name) {
            (void)s3unpack::is_confined_name(*entry.name);
        }
        cursor = element.next;
    }
    return 0;
}
