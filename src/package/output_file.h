// Putting an entry's bytes into the working directory under the entry's name.
#pragma once

#include <cstdint>
#include <string_view>

#include "copy_range.h"
#include "platform/failure.h"
#include "platform/output_disk.h"
#include "platform/source_range.h"

namespace s3unpack {

// An entry of this size or more is large: its copy takes long enough that
// the report shows its name before it starts, and its name is looked at
// before the copy, so that no long copy is made only to be refused.
inline constexpr std::uint64_t large_entry_size = std::uint64_t{1} << 20;

// What the writer learns over a run of the tool (every package of it) and
// keeps for the next entry; the run's owner keeps it.
struct OutputRun {
    // While the names of a run keep coming free, as when a package is
    // unpacked into a fresh folder, a small entry is staged and committed
    // without a look at its name first: the commit refuses a name that is
    // taken, and only then is the name looked at. Once a name is found
    // taken, names are looked at first again, until a look finds one free.
    bool names_coming_free = true;
    disk::RunLearnt disk;  // what the file-system steps learnt
    // Told how far each copy has got, where a window of the program's own
    // shows it; none elsewhere.
    CopyWatch* watch = nullptr;
};

// What became of an entry's name: Failure::none when it holds the entry's
// bytes now, and then whether they replaced an older file there.
struct Placed {
    Failure failure = Failure::none;
    bool replaced = false;
};

// Makes `name` (a name that may be written, relative to the working
// directory, in UTF-8) a regular file that holds exactly the bytes of
// `source`, or says why it did not. The bytes are staged first and take the
// name only once complete: a new name appears whole
// or not at all, a taken one keeps its old file until the new one replaces
// it in one step, and a link under the name is replaced, not written
// through. A folder under the name, a folder part that is missing or a
// link, the package itself and a file that may not be written are refused.
// When it fails, or the process is interrupted while it writes, the folder
// is left as it was.
Placed put_output_file(std::string_view name, const SourceRange& source, OutputRun& run);

}  // namespace s3unpack
