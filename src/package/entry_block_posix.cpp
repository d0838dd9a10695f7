// Entry blocks on POSIX systems. A block of 2 MiB or more is mapped on its
// own, aligned to 2 MiB and rounded up to a multiple of it, and on Linux
// asks for transparent huge pages before anything touches it: the read
// that fills it then takes one page fault per 2 MiB instead of 512. Where
// the kernel has huge pages off, or has none to give, the block works the
// same with small pages. Smaller blocks come from the heap.
#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "entry_block.h"

namespace s3unpack {

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

}  // namespace

void EntryBlockRelease::operator()(char* block) const noexcept {
    if (mapped == 0) {
        delete[] block;
    } else {
        munmap(block, mapped);
    }
}

EntryBlock obtain_entry_block(std::size_t size) {
    if (size < huge_page) {
        return EntryBlock(new (std::nothrow) char[size]);
    }
    if (size > SIZE_MAX - 2 * huge_page) {
        return EntryBlock();
    }
    // Map one huge page more than needed, then give back what lies before
    // the first 2 MiB boundary and after the rounded-up block.
    const std::size_t rounded = (size + huge_page - 1) / huge_page * huge_page;
    const std::size_t reserved = rounded + huge_page;
    void* mapping = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return EntryBlock();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = (start + huge_page - 1) / huge_page * huge_page;
    if (aligned > start) {
        munmap(mapping, aligned - start);
    }
    const std::uintptr_t end = aligned + rounded;
    if (start + reserved > end) {
        munmap(reinterpret_cast<void*>(end), start + reserved - end);
    }
    char* block = reinterpret_cast<char*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return EntryBlock(block, EntryBlockRelease{rounded});
}

}  // namespace s3unpack
