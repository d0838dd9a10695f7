// What one run carries from one package to the next.
#pragma once

#include "output_file.h"
#include "run_tally.h"

namespace s3unpack {

struct RunState {
    OutputRun output;  // what the writer learnt of the names
    RunTally tally;    // what happened, for a window of the program's own
};

}  // namespace s3unpack
