// The portable build, and every POSIX system without a file of its own:
// none of the calls that only some systems offer, so each caller takes the
// POSIX way (named temporary files, a link and an unlink for an exclusive
// rename, a rename for a replacement), and no folder's append-only flag can
// be asked.
#include "system_calls.h"

namespace s3unpack {

Unnamed open_unnamed(int) { return {}; }

bool is_append_only(int) { return false; }

Answer link_unnamed(int, int, const char*) { return {}; }

Answer rename_exclusive(int, const char*, const char*) { return {}; }

Answer exchange(int, const char*, const char*) { return {}; }

}  // namespace s3unpack
