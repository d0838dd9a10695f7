// What one run of the tool carries from one package to the next, and where
// what became of each package and entry is told: on the report, always,
// and in the tally of a window of the program's own, when the run keeps one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "outcome.h"
#include "output_file.h"
#include "run_tally.h"

namespace s3unpack {

struct RunState {
    OutputRun output;  // what the writer learnt of the names
    // What happened, kept for a window of the program's own, the one place
    // that shows it; where there is none it stays empty, and costs nothing.
    std::optional<RunTally> tally;
    std::string progress;  // an entry's progress text, its storage kept from entry to entry
};

// Reports that the entry `name` is being unpacked, the line left open for
// its outcome.
void tell_started(RunState& run, std::string_view name);

// Tells what became of an entry of `package`, ending its progress line.
void tell_entry(RunState& run, std::string_view package, const EntryOutcome& entry);

// Tells what became of `package` as a whole, once it is done with.
void tell_package(RunState& run, std::string_view package, PackageProblem problem);

}  // namespace s3unpack
