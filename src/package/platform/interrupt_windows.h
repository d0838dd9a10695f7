// Arming a name for removal on Windows; only the Windows writer uses it.
#pragma once

#include "interrupt.h"

namespace s3unpack {

// Names the one file to remove if the process is interrupted, by its full
// path, replacing any name armed before. Called inside a hold.
void arm_removal(const wchar_t* path);

}  // namespace s3unpack
