// The range copy on Windows, into a file handle; only the Windows writer
// uses it.
#pragma once

#include <windows.h>

#include "copy_range.h"
#include "package/source_range.h"

namespace s3unpack {

// Copies every byte of `source` to `file` (open for writing) at its current
// position. False on a read or write error, and when the package ends
// before the range does.
bool copy_range(const SourceRange& source, HANDLE file);

}  // namespace s3unpack
