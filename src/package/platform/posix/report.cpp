// The report on POSIX systems: standard output as it is, buffered by the C
// library; a terminal shows UTF-8 bytes as their characters itself.
#include <cstdio>

#include "package/platform/report.h"

namespace s3unpack {

void report(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void flush_report() { std::fflush(stdout); }

}  // namespace s3unpack
