#include "usage.h"

#include <string>

#include "package/platform/report.h"

namespace s3unpack {

void print_usage(const char* program_name) {
    // An empty argument vector, or an empty program name, still gets a
    // usage line that names the tool.
    if (program_name == nullptr || program_name[0] == '\0') {
        program_name = "s3unpack";
    }
    report("usage: " + std::string(program_name) + " a.Sims3Pack [b.Sims3Pack ...]\n");
}

}  // namespace s3unpack
