// What a run did, kept for the closing lines of a window that the program
// has to itself: how many files were written and failed, and which packages
// had a failure and why. The report on standard output does not use it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace s3unpack {

// What went wrong with a package as a whole.
enum class PackageProblem {
    none,
    unreadable,     // "Couldn't stat": it cannot be opened or read
    not_a_package,  // "Not a Sims3Pack?": no magic, or its header or manifest cut short
    cut_short,      // "Nonterminating File Package!": its list of files breaks off
};

struct FailedEntry {
    std::string name;
    Failure failure = Failure::other;
};

struct PackageTally {
    std::string path;
    PackageProblem problem = PackageProblem::none;
    std::size_t failed = 0;             // its entries that failed
    std::vector<FailedEntry> failures;  // the first failures_kept of them
};

// How many failed entries of a package are kept with their names and
// reasons; the rest are counted.
inline constexpr std::size_t failures_kept = 8;

struct RunTally {
    std::size_t written = 0;
    std::size_t failed = 0;
    std::vector<PackageTally> troubled;  // each package with a problem or a failed entry, in order
};

void count_written(RunTally& tally);
void count_failed(RunTally& tally, std::string_view package, std::string_view name, Failure failure);
void count_problem(RunTally& tally, std::string_view package, PackageProblem problem);

}  // namespace s3unpack
