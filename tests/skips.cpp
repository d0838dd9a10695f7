#include "skips.h"

#include <iostream>

#include "refusals.h"
#include "tool_runner.h"

namespace s3unpack::testing {

Skip linux_only(std::string_view why) {
    return target_is_windows() ? Skip("Linux only: " + std::string(why)) : std::nullopt;
}

Skip windows_only(std::string_view why) {
    return target_is_windows() ? std::nullopt : Skip("Windows only: " + std::string(why));
}

Skip needs(bool present, std::string_view what) { return present ? std::nullopt : Skip("needs " + std::string(what)); }

Skip cannot_refuse(unsigned refusals) {
    if (refusals == 0) {
        return std::nullopt;
    }
    if (target_is_windows()) {
        return "system calls are refused for Linux programs only";
    }
    return refusals_supported() ? std::nullopt : Skip("system calls cannot be refused on this architecture");
}

void report_skipped_row(std::string_view how, std::string_view why) {
    std::cerr << "row skipped (" << how << "): " << why << "\n";
}

}  // namespace s3unpack::testing
