// What became of a package and of each of its entries: decided once, by the
// driver (extract_package.cpp), and told from that one value twice: as the
// report's lines (report_lines.h) and, in a window the program has to
// itself, in the run's tally (run_tally.h).
#pragma once

#include <string_view>

#include "platform/failure.h"

namespace s3unpack {

// What became of a package as a whole. Each value has one report line (or
// none) and one reason in the window.
enum class PackageProblem {
    none,                   // unpacked, whatever became of its entries: nothing in the report
    folder,                 // "Couldn't stat": a folder, which may hold packages
    unreadable,             // "Couldn't stat": anything else that cannot be opened or measured
    first_bytes_unread,     // "Couldn't stat": its disk failed to give its first bytes
    zip,                    // "Not a Sims3Pack?": a .zip archive
    package_file,           // "Not a Sims3Pack?": a .package file, which the game takes as it is
    picture,                // "Not a Sims3Pack?": a PNG or JPEG picture, such as a thumbnail
    damaged,                // "Not a Sims3Pack?": a Sims3Pack by its first bytes or its name, cut short or damaged
    not_a_package,          // "Not a Sims3Pack?": anything else
    manifest_out_of_memory, // "Not a Sims3Pack?": a package whose list of files finds no memory
    manifest_unread,        // nothing in the report: its disk failed to give its list of files
    cut_short,              // "Nonterminating File Package!": its list of files breaks off
    no_files,               // nothing in the report: its list of files is empty
};

// What became of one named entry: Failure::none when its name holds the
// entry's bytes now, and then whether they replaced a file that was there.
struct EntryOutcome {
    std::string_view name;  // as the manifest gives it
    Failure failure = Failure::none;
    bool replaced = false;
};

}  // namespace s3unpack
