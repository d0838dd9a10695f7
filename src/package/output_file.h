// Putting an entry's bytes into the working directory under the entry's name.
#pragma once

#include <string>

#include "source_range.h"

namespace s3unpack {

// Makes `name` (a confined path relative to the working directory, in
// UTF-8) a regular file that holds exactly the bytes of `source`, and tells
// whether it did.
//
// The bytes are written to a staged file first, one that has no name or a
// temporary name of its own beside the target, and the staged file takes
// the name only once it is complete: a new name appears whole or not at
// all, and a name already taken keeps its old file until the new one
// replaces it in one step. A symbolic link under the name is replaced, not
// written through, and a hard link's other names keep the old bytes. A
// folder under the name, a folder part that is missing or a link, and a file
// that may not be written are refused.
//
// When it fails, or when the process is interrupted while it writes, the
// folder is left as it was: the old file byte for byte, and no partial or
// temporary file.
bool put_output_file(const std::string& name, const SourceRange& source);

}  // namespace s3unpack
