/*
 * Passes the program name, null included, to usage_line and reports the result.
 */
#include "usage.h"

#include "package/platform/report.h"
#include "package/report_lines.h"

namespace s3unpack {

void print_usage(const char* program_name) { report(usage_line(program_name)); }

}  // namespace s3unpack
