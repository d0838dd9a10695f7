#include "file_kind.h"

#include <cstddef>

#include "ascii.h"
#include "package_format.h"

namespace s3unpack {

namespace {

struct Signature {
    std::string_view bytes;  // the file's first bytes
    PackageProblem kind;
};

constexpr Signature signatures[] = {
    {"PK\x03\x04", PackageProblem::zip},  // an archive with files
    {"PK\x05\x06", PackageProblem::zip},  // an empty archive
    {"PK\x07\x08", PackageProblem::zip},  // an archive split in parts
    {"DBPF", PackageProblem::package_file},
    {"\x89PNG\r\n\x1a\n", PackageProblem::picture},
    {"\xFF\xD8\xFF", PackageProblem::picture},  // JPEG
};

struct Ending {
    std::string_view text;  // in lower case, the dot first
    PackageProblem kind;
};

constexpr Ending endings[] = {
    {".zip", PackageProblem::zip},         {".package", PackageProblem::package_file},
    {".png", PackageProblem::picture},     {".jpg", PackageProblem::picture},
    {".jpeg", PackageProblem::picture},    {".sims3pack", PackageProblem::damaged},
};

bool ends_with_ignoring_case(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && equal_ignoring_ascii_case(text.substr(text.size() - ending.size()), ending);
}

// True when the magic is at its place, as far as the file goes there.
bool has_magic(std::string_view head) {
    if (head.size() <= magic_offset) {
        return false;
    }
    const std::string_view there = head.substr(magic_offset, package_magic.size());
    return package_magic.substr(0, there.size()) == there;
}

}  // namespace

PackageProblem kind_of_other_file(std::string_view head, std::string_view path) {
    for (const Signature& signature : signatures) {
        if (head.starts_with(signature.bytes)) {
            return signature.kind;
        }
    }
    if (has_magic(head)) {
        return PackageProblem::damaged;
    }
    for (const Ending& ending : endings) {
        if (ends_with_ignoring_case(path, ending.text)) {
            return ending.kind;
        }
    }
    return PackageProblem::not_a_package;
}

}  // namespace s3unpack
