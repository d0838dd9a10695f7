/*
 * Compares folder listings, held as maps from path to bytes, and puts what differs into words
 * without printing file contents. folder_faults walks the listing taken after a fault, using
 * is_temporary to part temporary files from real names, then walks the old listing for names that
 * vanished. same_files is the strict comparison and builds its size lists only on a mismatch. No
 * state is kept between calls, and take_temporaries alone changes the listing it is given.
 */
#include "folder_checks.h"

namespace s3unpack::testing {

std::map<std::string, std::size_t> sizes(const Files& files) {
    std::map<std::string, std::size_t> sized;
    for (const auto& [name, bytes] : files) {
        sized[name] = bytes.size();
    }
    return sized;
}

::testing::AssertionResult same_files(const Files& got, const Files& wanted) {
    if (got == wanted) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "files of sizes " << ::testing::PrintToString(sizes(got)) << " where "
                                         << ::testing::PrintToString(sizes(wanted)) << " were expected";
}

std::vector<FixtureEntry> new_and_replacing(const std::string& large) {
    return {{"new.package", "new"}, {"old.package", "new old"}, {"new-large.package", large},
            {"old-large.package", large}};
}

bool is_temporary(const std::string& name) {
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole name is the leaf.
    // In "sub/x.tmp" the leaf starts at 4.
    const std::string_view leaf = std::string_view(name).substr(name.rfind('/') + 1);
    return leaf.starts_with(".s3unpack-") && leaf.ends_with(".tmp");
}

std::vector<std::string> take_temporaries(Files& files) {
    std::vector<std::string> taken;
    for (auto it = files.begin(); it != files.end();) {
        if (is_temporary(it->first)) {
            taken.push_back(it->first);
            // The name is copied first because erase destroys the node; erase returns the next
            // valid iterator.
            it = files.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

std::string folder_faults(const Files& after, const Files& before, const Files& complete, std::size_t temporaries,
                          const std::function<bool(const std::string&)>& stray_allowed) {
    std::string found;
    std::size_t strays = 0;
    for (const auto& [name, bytes] : after) {
        if (is_temporary(name)) {
            ++strays;
            if (!stray_allowed(bytes)) {
                found += name + " holds " + std::to_string(bytes.size()) + " bytes that no stray may hold; ";
            }
            continue;
        }
        const auto old = before.find(name);
        const auto whole = complete.find(name);
        // Each half is also true when its map lacks the name, so a name in neither map is a fault.
        // With old bytes "old" and new bytes "new old", a file holding "new" is reported as 3
        // bytes.
        if ((old == before.end() || bytes != old->second) && (whole == complete.end() || bytes != whole->second)) {
            found += name + " holds " + std::to_string(bytes.size()) + " bytes, neither its old nor all its new; ";
        }
    }
    if (strays > temporaries) {
        found += std::to_string(strays) + " temporary files; ";
    }
    for (const auto& old : before) {
        if (!after.contains(old.first)) {
            found += old.first + " went missing; ";
        }
    }
    return found;
}

}  // namespace s3unpack::testing
