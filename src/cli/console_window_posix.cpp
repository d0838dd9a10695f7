// On POSIX systems a program does not get a window that closes when it ends:
// a terminal that started it stays open, so nothing is held or changed.
#include "console_window.h"

namespace s3unpack {

struct OwnWindow {};

void end_record(OwnWindow* window) noexcept { delete window; }

OwnWindowHandle claim_own_window() { return nullptr; }

void hold_own_window(OwnWindowHandle, const RunTally*) {}

}  // namespace s3unpack
