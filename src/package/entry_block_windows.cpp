// Entry blocks on Windows: plain heap blocks. Large pages there need a
// privilege (SeLockMemoryPrivilege) that user accounts do not hold.
#include <new>

#include "entry_block.h"

namespace s3unpack {

void EntryBlockRelease::operator()(char* block) const noexcept { delete[] block; }

EntryBlock obtain_entry_block(std::size_t size) { return EntryBlock(new (std::nothrow) char[size]); }

}  // namespace s3unpack
