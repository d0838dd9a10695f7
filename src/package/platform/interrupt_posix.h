// Arming a name for removal on POSIX systems; only the POSIX writer uses it.
#pragma once

#include "interrupt.h"

namespace s3unpack {

// Names the one file to remove if the process is interrupted, `leaf` in the
// open folder `folder` (or AT_FDCWD), replacing any name armed before.
// Called inside a hold.
void arm_removal(int folder, const char* leaf);

// Removes the armed name, `leaf` in `folder`, and disarms it. Called inside
// a hold.
void remove_armed(int folder, const char* leaf);

}  // namespace s3unpack
