// What a run did, kept for the closing lines of a window that the program
// has to itself: how many files are new in the folder and how many replaced
// an older file, which failed and why, which packages could not be unpacked
// and why, and which names were written more than once. The report on
// standard output does not use it. Pure: counted from each outcome
// (outcome.h) as it is told (run_state.h), which gives each name its key as
// the system matches names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "outcome.h"

namespace s3unpack {

struct FailedEntry {
    std::string name;
    Failure failure = Failure::other;
};

struct PackageTally {
    std::string path;
    PackageProblem problem = PackageProblem::none;
    std::size_t failed = 0;                 // its entries that failed
    std::vector<FailedEntry> failures;      // the first names_kept of them
    std::size_t replaced = 0;               // its entries that replaced a file older than the run
    std::vector<std::string> replacements;  // the first names_kept of their names
};

// How many failed entries, and how many entries that replaced an older file,
// of a package are kept with their names; the rest are counted.
inline constexpr std::size_t names_kept = 8;

// A name that was written more than once in the run: the file holds the
// last one written.
struct WrittenAgain {
    std::vector<std::string> spellings;  // each way it was spelt, the first first
    std::vector<std::string> packages;   // each package that wrote it, the first first
    std::size_t times = 0;               // how many times it was written
    std::string last_package;            // the package of the last one written
};

// A name written in the run, by its key.
struct WrittenName {
    std::string spelling;              // as it was first written
    std::string package;               // by this package
    std::optional<std::size_t> again;  // its WrittenAgain, once it was written again
};

struct RunTally {
    std::size_t added = 0;     // files that are new in the folder
    std::size_t replaced = 0;  // files that replaced a file older than the run
    std::size_t failed = 0;    // entries that failed
    std::vector<PackageTally> packages;       // each package with anything to tell, in order
    std::vector<WrittenAgain> written_again;  // in the order of their second writes
    std::unordered_map<std::string, WrittenName> written;  // every name written, by its key
};

// Counts an entry of `package` written under `name`. `key` is the name as
// the system matches it (two names with one key are one file); `replaced`
// says whether a file was there before. A name whose key was written before
// in the run is counted as written again, and not as new or as replacing
// an older file: what it replaced is this run's own file.
void count_written(RunTally& tally, std::string_view package, std::string_view name, std::string key, bool replaced);
void count_failed(RunTally& tally, std::string_view package, std::string_view name, Failure failure);

// Counts `entry` of `package`: written or failed, as it came to. `key` is
// the entry's name as the system matches it.
void count_entry(RunTally& tally, std::string_view package, const EntryOutcome& entry, std::string key);
void count_problem(RunTally& tally, std::string_view package, PackageProblem problem);

}  // namespace s3unpack
