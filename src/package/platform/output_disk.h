// The file-system steps beneath the output writer, one implementation per
// platform (posix/output_disk.cpp, windows/output_disk.cpp). The writer's
// policy (output_file.cpp) is written once on top of them: open the folder,
// look at what holds the name, stage the bytes, commit the staged file under
// the name, and on any failure leave the folder as it was. Each failing step
// says why, as a Failure.
//
// How each platform stages a file, so that no name ever holds part of an
// entry and a kill leaves as little as the system allows:
//
// - Linux: a file with no name at all (O_TMPFILE), linked in under a new
//   name once complete: a kill leaves nothing. A replacement is linked in
//   under a temporary name ".s3unpack-PID-N.tmp" beside the old file,
//   exchanged with it in one step (RENAME_EXCHANGE) and the old file removed
//   under that name: a kill leaves at most that temporary, holding the
//   complete new or the complete old bytes, and so does a file system that
//   lets the old file neither be removed nor be put back (the name then
//   holds the new file, and the entry is written). Where the file system
//   cannot make or link unnamed files, that entry is staged as below.
// - macOS, other POSIX systems and the portable build: a temporary name
//   created exclusively from the start, which takes a free name by an
//   exclusive rename (or a link and an unlink) and a taken one by a rename:
//   a kill can leave the temporary of the entry being written, empty,
//   partial or complete.
// - Windows: a temporary name created exclusively and marked for deletion
//   until its last byte is written, so that the system removes it however
//   the process ends, then moved to the name: a kill can leave a complete
//   temporary (between the clearing of the mark and the move), or where the
//   mark takes a second call an empty one.
//
// Every folder part of a name is held open without following a link, and a
// link under the name is replaced, never written through. An interrupt
// removes the temporary name of the moment (interrupt.h). No temporary name
// is given in a folder that says, just then, that it is append-only, where
// it could never go again.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "failure.h"
#include "owned.h"
#include "source_range.h"

namespace s3unpack::disk {

// The folder that receives a name, every part of the way held open without
// following a link, and the name's last component. Defined by each platform,
// which lets its parts go when it ends.
struct Folder;

// A file that is being written and does not carry its final name yet: it
// has no name at all or a temporary one. Defined by each platform. One that
// ends without being committed is discarded: its bytes and any temporary
// name go.
struct StagedFile;

void end_record(Folder* folder) noexcept;
void end_record(StagedFile* staged) noexcept;

using FolderHandle = Held<Folder>;
using StagedHandle = Held<StagedFile>;

struct OpenedFolder {
    FolderHandle folder;  // empty when it failed
    Failure failure = Failure::none;
};

// Opens the folder part of `name` (a name that may be written: it has a
// last component that names a file), keeping that last component for the
// later steps. Fails when a folder part is missing, not a folder, or a link.
OpenedFolder open_folder(std::string_view name);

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

// Looks at what holds the folder's name, without following a link; the
// package that `source` is read from is never replaced: neither its file,
// by its identity or, under another identity, by its size and bytes, read
// now, nor the link it was named by (package_file.h).
Look look_at(Folder& folder, const SourceRange& source);

struct Staged {
    StagedHandle staged;  // empty when it failed
    Failure failure = Failure::none;
};

// Opens a file to stage the bytes of the folder's name in, the platform's
// best way for that folder.
Staged open_staged(Folder& folder);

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
        stage_again,  // this staged file cannot take a name here: the folder stages another way now, so stage again
        failed,       // `staged` is kept, and discarded by its owner
    } step = failed;
    Failure failure = Failure::none;  // why, when failed
};

// Gives the complete staged file the folder's name: in place of what holds
// it when `replacing`, or only while it is free otherwise (whatever holds
// it, a file, a link or a folder, is then left alone). Not replacing does
// not mean that the name was looked at: it may be taken all along, and that
// comes out as `name_taken`, never as a failure or a replacement.
Commit commit_staged(Folder& folder, StagedHandle& staged, bool replacing);

}  // namespace s3unpack::disk
