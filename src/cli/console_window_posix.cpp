// On POSIX systems a program does not get a window that closes when it ends:
// a terminal that started it stays open, so nothing is held.
#include "console_window.h"

namespace s3unpack {

void hold_window_if_own(const RunTally*) {}

}  // namespace s3unpack
