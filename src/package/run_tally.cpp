#include "run_tally.h"

namespace s3unpack {

namespace {

// The tally of `package`: the last one when it is already there (a package's
// entries are counted together), else a new one.
PackageTally& tally_of(RunTally& tally, std::string_view package) {
    if (tally.troubled.empty() || tally.troubled.back().path != package) {
        tally.troubled.push_back({std::string(package), {}, 0, {}});
    }
    return tally.troubled.back();
}

}  // namespace

void count_written(RunTally& tally) { ++tally.written; }

void count_failed(RunTally& tally, std::string_view package, std::string_view name, Failure failure) {
    ++tally.failed;
    PackageTally& of_package = tally_of(tally, package);
    if (of_package.failed++ < failures_kept) {
        of_package.failures.push_back({std::string(name), failure});
    }
}

void count_problem(RunTally& tally, std::string_view package, PackageProblem problem) {
    tally_of(tally, package).problem = problem;
}

}  // namespace s3unpack
