/*
 * Sorts each entry's outcome into failed, added, replaced or written again. The map of written
 * names tells a first write from a repeat, so outcomes must be counted in the order they happened.
 * A package gets a PackageTally only once it has a failure, a replacement or a problem to hold.
 */
#include "run_tally.h"

#include <algorithm>
#include <utility>

namespace s3unpack {

namespace {

// The tally of `package`: the last one when it is already there (a package's
// entries are counted together), else a new one.
PackageTally& tally_of(RunTally& tally, std::string_view package) {
    // Only the last tally is compared, so a package that comes back after another one was added
    // gets a second tally.
    if (tally.packages.empty() || tally.packages.back().path != package) {
        tally.packages.push_back({std::string(package), PackageProblem::none, 0, {}, 0, {}});
    }
    return tally.packages.back();
}

void count_again(RunTally& tally, WrittenName& first, std::string_view package, std::string_view name) {
    // The second write opens the record with the first already counted, so `times` becomes 2
    // below. An index is kept because push_back can move the records.
    if (!first.again) {
        first.again = tally.written_again.size();
        tally.written_again.push_back({{first.spelling}, {first.package}, 1, first.package});
    }
    WrittenAgain& again = tally.written_again[*first.again];
    if (std::find(again.spellings.begin(), again.spellings.end(), name) == again.spellings.end()) {
        again.spellings.emplace_back(name);
    }
    if (std::find(again.packages.begin(), again.packages.end(), package) == again.packages.end()) {
        again.packages.emplace_back(package);
    }
    ++again.times;
    again.last_package = package;
}

}  // namespace

void count_written(RunTally& tally, std::string_view package, std::string_view name, std::string key, bool replaced) {
    const auto [seen, first_time] = tally.written.try_emplace(std::move(key));
    if (!first_time) {
        count_again(tally, seen->second, package, name);
        return;
    }
    seen->second.spelling = name;
    seen->second.package = package;
    if (!replaced) {
        ++tally.added;
        return;
    }
    ++tally.replaced;
    PackageTally& of_package = tally_of(tally, package);
    // The count before the increment is compared: the eighth name sees 7 and is kept, the ninth
    // sees 8 and is only counted.
    if (of_package.replaced++ < names_kept) {
        of_package.replacements.emplace_back(name);
    }
}

void count_failed(RunTally& tally, std::string_view package, std::string_view name, Failure failure) {
    // The name does not enter `written`, so a later successful write of it can still count as the
    // first.
    ++tally.failed;
    PackageTally& of_package = tally_of(tally, package);
    if (of_package.failed++ < names_kept) {
        of_package.failures.push_back({std::string(name), failure});
    }
}

void count_entry(RunTally& tally, std::string_view package, const EntryOutcome& entry, std::string key) {
    if (entry.failure == Failure::none) {
        count_written(tally, package, entry.name, std::move(key), entry.replaced);
    } else {
        count_failed(tally, package, entry.name, entry.failure);
    }
}

void count_problem(RunTally& tally, std::string_view package, PackageProblem problem) {
    if (problem != PackageProblem::none) {
        tally_of(tally, package).problem = problem;
    }
}

}  // namespace s3unpack
