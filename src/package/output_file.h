// Putting an entry's bytes into the working directory under the entry's name.
#pragma once

#include <string>

#include "source_range.h"

namespace s3unpack {

// Makes `name` (a confined path relative to the working directory, in
// UTF-8) a regular file that holds exactly the bytes of `source`, and tells
// whether it did. The bytes are staged first and take the name only once
// complete (platform/output_disk.h says how on each platform): a new name
// appears whole or not at all, a taken one keeps its old file until the new
// one replaces it in one step, and a link under the name is replaced, not
// written through. A folder under the name, a folder part that is missing
// or a link, and a file that may not be written are refused. When it
// fails, or the process is interrupted while it writes, the folder is left
// as it was.
bool put_output_file(const std::string& name, const SourceRange& source);

}  // namespace s3unpack
