// Putting an entry's bytes into the working directory under the entry's name.
#pragma once

#include <cstddef>
#include <string>

namespace s3unpack {

// Makes `name` (a confined path relative to the working directory, in
// UTF-8) a regular file that holds exactly the `size` bytes at `bytes`, and
// tells whether it did.
//
// A free name is created exclusively. A name already taken is replaced only
// once the new bytes are all written and closed, by a file that until then
// had a temporary name of its own beside it, or no name at all: a symbolic
// link under the name is replaced, not written through, and a hard link's
// other names keep the old bytes. A folder under
// the name, a folder part that is missing or a link, and a file that may not
// be written are refused.
//
// When it fails, or when the process is interrupted (Ctrl-C and the like)
// while it writes, the folder is left as it was: the old file byte for byte,
// and no partial or temporary file.
bool put_output_file(const std::string& name, const char* bytes, std::size_t size);

}  // namespace s3unpack
