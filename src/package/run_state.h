// What one run carries from one package to the next.
#pragma once

#include <string>

#include "output_file.h"
#include "run_tally.h"

namespace s3unpack {

struct RunState {
    OutputRun output;  // what the writer learnt of the names
    RunTally tally;    // what happened, for a window of the program's own
    std::string report_line;  // an entry's first report text, its storage kept from entry to entry
};

}  // namespace s3unpack
