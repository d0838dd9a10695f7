// The run of one package, from opening it to closing it: the one driver over
// the pure parts (the layout, the manifest parser, the name rules, the
// report's texts) and the writer.
#pragma once

#include <optional>
#include <string>

#include "output_file.h"
#include "run_tally.h"

namespace s3unpack {

// What one run of the tool carries from one package to the next.
struct RunState {
    OutputRun output;  // what the writer learnt of the names
    // What happened, kept for a window of the program's own, the one place
    // that shows it; where there is none it stays empty, and costs nothing.
    std::optional<RunTally> tally;
    std::string report_line;  // an entry's progress text, its storage kept from entry to entry
};

// Unpacks every entry of the package at `path` into the current working
// directory, reporting each step on standard output and counting it in
// `run`'s tally, when it has one.
void extract_package(const char* path, RunState& run);

}  // namespace s3unpack
