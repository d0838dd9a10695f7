// The run of one package, from opening it to closing it: the one driver over
// the pure parts (the layout, the manifest parser, the name rules) and the
// writer, which decides what became of the package and of each entry and
// hands it on to be told (run_state.h).
#pragma once

#include "run_state.h"

namespace s3unpack {

// Unpacks every entry of the package at `path` into the current working
// directory, telling each step as it comes: on standard output, and in
// `run`'s tally, when it keeps one.
void extract_package(const char* path, RunState& run);

}  // namespace s3unpack
