// The lines that close a window the program has to itself, in the player's
// words: what the run did, what failed and why, and where the files are.
// They are shown in that window alone; the report stays as it is.
#pragma once

#include <string>
#include <string_view>

#include "package/run_tally.h"

namespace s3unpack {

// After a run: "s3unpack VERSION", how many files were written and how many
// failed, each package that had a failure with each failed entry and why,
// and "The files are in FOLDER." when any was written, or "No file was
// written.". Every line ends with a line break.
std::string closing_lines(const RunTally& tally, std::string_view folder, std::string_view version);

// After the usage line, for a double click: the version and how to use the
// program.
std::string usage_lines(std::string_view version);

}  // namespace s3unpack
