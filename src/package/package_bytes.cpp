// Whether another file holds the package's bytes, read through the
// platform's read_some_at from both.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/package_file.h"

namespace s3unpack {

namespace {

// How much of each file is compared at a time.
constexpr std::size_t block = std::size_t{64} << 10;

}  // namespace

bool holds_the_package(PackageFile& package, PackageFile& other, std::uint64_t size) {
    const std::unique_ptr<char[]> buffers(new (std::nothrow) char[2 * block]);
    if (buffers == nullptr) {
        return true;
    }
    char* const ours = buffers.get();
    char* const theirs = buffers.get() + block;
    for (std::uint64_t at = 0; at < size; at += block) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block, size - at));
        const ReadBytes read = read_at(package, at, ours, wanted);
        const ReadBytes got = read_at(other, at, theirs, wanted);
        if (read.failure != Failure::none || got.failure != Failure::none) {
            return true;
        }
        if (got.count != read.count || std::memcmp(ours, theirs, got.count) != 0) {
            return false;
        }
        if (read.count < wanted) {
            return true;  // both end early, alike: the package was cut short meanwhile
        }
    }
    char past_the_end = 0;
    const ReadBytes more = read_at(other, size, &past_the_end, 1);
    return more.count != 1;
}

}  // namespace s3unpack
