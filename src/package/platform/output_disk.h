// The file-system steps beneath the output writer, one implementation per
// platform. The writer's policy (output_file.cpp) is written once on top of
// them: look at what holds the name (for a small entry while names keep
// coming free, only once a commit finds it taken), stage the bytes, commit
// the staged file under the name, and on any failure leave the folder as it
// was.
//
// How each platform stages a file, so that no real name ever holds a part
// of an entry and a kill leaves as little as the system allows:
//
// - Linux (staging_linux.cpp): the bytes go to a file with no name at all
//   (O_TMPFILE), linked in through its own descriptor once complete. A new
//   name is linked in directly, so a kill leaves nothing of it. A
//   replacement is linked in under a temporary name ".s3unpack-PID-N.tmp"
//   beside the old file, exchanged with it in one step (RENAME_EXCHANGE),
//   and the old file then goes with the temporary name: a kill can leave
//   that one temporary, holding the complete new or the complete old bytes.
//   A file system that cannot make or link unnamed files stages under
//   temporary names, as below, from then on.
// - In a folder marked append-only, where a name once given can never go,
//   no temporary name is ever given and a taken name is refused: only a new
//   name linked in from an unnamed file can be written there.
// - Other POSIX systems, and the portable build (staging_posix.cpp): the
//   bytes go to a temporary name created exclusively; it takes a free name
//   in one exclusive rename where the system has one (macOS), or by a link
//   and an unlink, and replaces a taken one by a rename. A kill can leave
//   the temporary of the entry being written, empty, partial or complete.
// - Windows (output_disk_windows.cpp): the bytes go to a temporary name
//   created exclusively and marked for deletion until its last byte is
//   written, so that the system removes it whatever ends the process; then
//   it is moved to the name. A kill can leave a complete temporary (between
//   the clearing of the mark and the move), or where the mark takes a second
//   call an empty one.
//
// On every platform an interrupt while a temporary name exists removes it
// (interrupt.h), every folder part of a name is held open without following
// a link, and a symbolic link under the name is replaced, never written
// through.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "package/source_range.h"

namespace s3unpack::disk {

// The folder that receives a name, every part of the way held open without
// following a link, and the name's last component. Defined by each platform.
struct Folder;

// A file that is being written and does not carry its final name yet: it
// has no name at all or a temporary one. Defined by each platform.
struct StagedFile;

struct FolderClose {
    void operator()(Folder* folder) const noexcept;
};

// Discards a staged file that was not committed: its bytes and any
// temporary name go.
struct StagedDiscard {
    void operator()(StagedFile* staged) const noexcept;
};

using FolderHandle = std::unique_ptr<Folder, FolderClose>;
using StagedHandle = std::unique_ptr<StagedFile, StagedDiscard>;

// Opens the folder part of `name`, keeping its last component for the later
// steps. Empty when a folder part is missing, not a folder, or a link, or
// when the name has no last component.
FolderHandle open_folder(const std::string& name);

// What holds the name at the moment of looking.
enum class Holder {
    nothing,      // the name is free
    replaceable,  // a file, a link or a special file: replaced by the new file
    refused,      // a folder, a file that may not be written, a name in a folder where
                  // nothing may be removed, or what cannot be looked at
};

Holder look_at(Folder& folder);

// Opens a staged file in the folder; empty when that fails.
StagedHandle open_staged(Folder& folder);

// Copies every byte of `source` into the staged file.
bool fill_staged(StagedFile& staged, const SourceRange& source);

enum class Commit {
    done,        // the name holds the staged file; nothing is left of `staged` to discard
    name_taken,  // not replacing, and the name is taken; `staged` is kept for another try
    failed,      // `staged` is kept, and discarded by its owner
};

// Gives the complete staged file the folder's name: in place of what holds
// it when `replacing`, or only while it is free otherwise (whatever holds
// it, a file, a link or a folder, is then left alone). Not replacing does
// not mean that the name was looked at: it may be taken all along, and that
// comes out as `name_taken`, never as a failure or a replacement.
Commit commit_staged(Folder& folder, StagedHandle& staged, bool replacing);

// Shared by the platforms' steps: the next name for a temporary file beside
// the target, ".s3unpack-PID-N.tmp", N counting up in this process; and how
// many such names to try before giving up when each is found taken.
std::string next_temporary_name(unsigned long process_id);
inline constexpr int temporary_name_attempts = 100;

}  // namespace s3unpack::disk
