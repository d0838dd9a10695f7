// The file-system steps beneath the output writer, one implementation per
// platform. The writer's policy (output_file.cpp) is written once on top of
// them: look at what holds the name (for a small entry while names keep
// coming free, only once a commit finds it taken), stage the bytes, commit
// the staged file under the name, and on any failure leave the folder as it
// was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "source_range.h"

namespace s3unpack::disk {

// The folder that receives a name, every part of the way held open without
// following a link. Defined by each platform.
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

// Opens the folder part of `name` and puts its last component in `leaf`.
// Empty when a folder part is missing, not a folder, or a link, or when the
// name has no last component. Every later step on this folder is given that
// `leaf`; a platform may keep it in its own form in the folder record.
FolderHandle open_folder(const std::string& name, std::string& leaf);

// What holds a name at the moment of looking.
enum class Holder {
    nothing,      // the name is free
    replaceable,  // a file, a link or a special file: replaced by the new file
    refused,      // a folder, a file that may not be written, or what cannot be looked at
};

Holder look_at(Folder& folder, const std::string& leaf);

struct Staging {
    StagedHandle file;        // empty when staging failed or the name was taken
    bool name_taken = false;  // staging found the name taken (a platform may tell it here or from the commit)
};

// Opens a staged file for `size` bytes that are to take the name `leaf`:
// in place of what holds it when `replacing`, or while it is free otherwise.
// Not replacing does not mean that the name was looked at: it may be taken
// all along, and that must come out as `name_taken` (here or from the
// commit), never as a failure or a replacement.
Staging open_staged(Folder& folder, const std::string& leaf, std::uint64_t size, bool replacing);

// Copies every byte of `source` into the staged file.
bool fill_staged(StagedFile& staged, const SourceRange& source);

enum class Commit {
    done,        // the name holds the staged file; `staged` is empty
    name_taken,  // not replacing, and the name is taken; `staged` is kept for another try
    failed,      // `staged` is kept, and discarded by its owner
};

// Gives the complete staged file the name `leaf`: in place of what holds it
// when `replacing`, or only while it is free otherwise (whatever holds it,
// a file, a link or a folder, is then left alone).
Commit commit_staged(Folder& folder, StagedHandle& staged, const std::string& leaf, bool replacing);

// Shared by the platforms' steps: the next name for a temporary file beside
// the target, ".s3unpack-PID-N.tmp", N counting up in this process; and how
// many such names to try before giving up when each is found taken.
std::string next_temporary_name(unsigned long process_id);
inline constexpr int temporary_name_attempts = 100;

}  // namespace s3unpack::disk
