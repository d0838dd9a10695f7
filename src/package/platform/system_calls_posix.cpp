// The portable build, and every POSIX system without a file of its own:
// none of the calls that only some systems offer, so each caller takes the
// POSIX way (a link and an unlink for an exclusive rename, the buffer for
// every copy), and no folder is known to be append-only.
#include "system_calls_posix.h"

namespace s3unpack {

Exclusive rename_exclusive(int, const char*, const char*) { return Exclusive::not_offered; }

bool read_append_only(int) { return false; }

void copy_in_kernel(int, std::uint64_t&, std::uint64_t&, int) {}

}  // namespace s3unpack
