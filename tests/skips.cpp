/*
 * Decides which tests the host can run, in two ways. Conditions on the program under test are
 * gathered in a shared list while static objects are constructed, and filter_for_here later turns
 * those that do not hold into exclusions, so it has to be called after that and before the tests
 * are selected. The other functions look at the host when a test asks and return a reason to skip,
 * or nothing.
 */
#include "skips.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "refusals.h"
#include "tool_runner.h"
#include "tracing.h"

namespace s3unpack::testing {

bool target_is_linux() { return !target_is_windows(); }

namespace {

struct OnlyWhere {
    std::string test;
    bool (*runs_here)();
};

// A static inside the function is built at first use, so registrations from other source files
// work whichever file is initialized first.
std::vector<OnlyWhere>& only_where() {
    static std::vector<OnlyWhere> tests;
    return tests;
}

}  // namespace

RunsOnlyWhere::RunsOnlyWhere(const char* test, bool (*runs_here)()) { only_where().push_back({test, runs_here}); }

std::string filter_for_here(const std::string& filter) {
    std::string left_out;
    for (const OnlyWhere& test : only_where()) {
        if (!test.runs_here()) {
            // The test itself, and the rows of its tables ("Rows/Suite.Name/row").
            left_out += (left_out.empty() ? "" : ":") + test.test + ":*/" + test.test + "/*";
        }
    }
    if (left_out.empty()) {
        return filter;
    }
    return filter + (filter.find('-') == std::string::npos ? "-" : ":") + left_out;
}

Skip needs(bool present, std::string_view what) { return present ? std::nullopt : Skip("needs " + std::string(what)); }

Skip needs_strace(std::string_view use) { return needs(!strace_path().empty(), "strace " + std::string(use)); }

std::string installed_program(std::string_view name) {
    const char* const search = std::getenv("PATH");
    std::istringstream folders(std::string(search ? search : "/usr/bin:/bin") + ":/usr/sbin:/sbin:/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + std::string(name);
        // An empty PATH element is passed over, as it would otherwise search the root folder.
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

Skip needs_installed(std::string_view program, std::string_view debian_package) {
    Skip why = needs(!installed_program(program).empty(),
                     std::string(program) + " (Debian package " + std::string(debian_package) + ")");
    const char* const ci = std::getenv("CI");
    if (why && ci != nullptr && std::string_view(ci) == "true") {
        ADD_FAILURE() << *why << ", which CI=true requires";
    }
    return why;
}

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
