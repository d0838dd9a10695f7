// The file-system steps beneath the output writer, one implementation per
// platform (posix/output_disk.cpp, windows/output_disk.cpp): open the
// target name's folder, look at what holds the name, stage the bytes in a
// file that does not carry the name yet, and commit the staged file under
// the name. Each failing step says why, as a Failure, and leaves the folder
// as it was.
#pragma once

#include <cstddef>
#include <string_view>

#include "failure.h"
#include "owned.h"
#include "source_range.h"

namespace s3unpack::disk {

// What the steps learn over a run of the tool (every package of it) and keep
// for the next entry. The run's owner keeps it and passes it to each step
// that reads or changes it.
struct RunLearnt {
    // The number of the run's temporary name (temporary_name.h): the same
    // for every staged file, counted up only past a name found taken.
    unsigned long temporary_number = 1;
};

// The name that one entry is written under: its folder, every part of the
// way held open without following a link, and its last component. Defined
// by each platform, which lets its parts go when it ends. It lives for the
// entry, and holds what the steps learn of the folder while they write it.
struct TargetName;

// A file that is being written and does not carry its final name yet: it
// has no name at all or a temporary one. Defined by each platform. One that
// ends without being committed is discarded: its bytes and any temporary
// name go.
struct StagedFile;

void end_record(TargetName* target) noexcept;
void end_record(StagedFile* staged) noexcept;

using TargetHandle = Held<TargetName>;
using StagedHandle = Held<StagedFile>;

struct OpenedTarget {
    TargetHandle target;  // empty when it failed
    Failure failure = Failure::none;
};

// Opens the folder part of `name` (a name that may be written: it has a
// last component that names a file), keeping that last component for the
// later steps. Fails when a folder part is missing, not a folder, or a link.
OpenedTarget open_target(std::string_view name);

// What holds the name at the moment of looking.
enum class NameState {
    free,
    replaceable,  // a file, a link or a special file: replaced by the new file
    refused,      // a folder, a file that may not be written, the package itself, or what cannot be looked at
};

struct Look {
    NameState state = NameState::free;
    Failure failure = Failure::none;  // why, when refused
};

// Looks at what holds the target name, without following a link; the
// package that `source` is read from is never replaced: neither its file,
// by its identity or, under another identity, by its size and bytes, read
// now, nor the link it was named by (package_match.h).
Look look_at(TargetName& target, const SourceRange& source);

struct Staged {
    StagedHandle staged;  // empty when it failed
    Failure failure = Failure::none;
};

// Opens a file to stage the target's bytes in, the platform's best way for
// its folder.
Staged open_staged(TargetName& target, RunLearnt& run);

// Writes up to `size` bytes (`size` > 0) at the staged file's end, in one
// call: how many it wrote, at least one, or why it wrote none.
struct Written {
    std::size_t count = 0;
    Failure failure = Failure::none;
};
Written write_staged(StagedFile& staged, const char* bytes, std::size_t size);

struct Commit {
    enum Step {
        done,         // the name holds the staged file; its discard leaves it there
        name_taken,   // not replacing, and the name is taken; `staged` is kept for another try
        stage_again,  // this staged file cannot take a name here: the target stages another way now, so stage again
        failed,       // `staged` is kept, and discarded by its owner
    } step = failed;
    Failure failure = Failure::none;  // why, when failed
};

// Gives the complete staged file the target name: in place of what holds
// it when `replacing`, or only while it is free otherwise (whatever holds
// it, a file, a link or a folder, is then left alone). Not replacing does
// not mean that the name was looked at: it may be taken all along, and that
// comes out as `name_taken`, never as a failure or a replacement.
Commit commit_staged(TargetName& target, StagedHandle& staged, bool replacing, RunLearnt& run);

}  // namespace s3unpack::disk
