// The writer's policy, the same on every platform: each step is a call to
// the platform's file-system steps (output_disk.h).
#include "output_file.h"

#include <cstdint>
#include <string>

#include "platform/output_disk.h"

namespace s3unpack {

namespace {

// Tries a few times when the name comes and goes between the steps, then
// gives up rather than loop on a name that another program keeps changing.
constexpr int attempts = 3;

// While the names of a run keep coming free, as when a package is unpacked
// into a fresh folder, a small entry is staged and committed without a look
// at its name first: the commit refuses a name that is taken, and only then
// is the name looked at. Once a name is found taken, the names are looked at
// first again, until a look finds one free. An entry of this size or more is
// always looked at first, so that no large copy is made only to find a
// folder under its name.
constexpr std::uint64_t look_first_from = std::uint64_t{1} << 20;
bool names_coming_free = true;

// Looks at what holds the name, and learns from it whether names are coming
// free. False when the name is refused.
bool look(disk::Folder& folder, bool& replacing) {
    const disk::Holder holder = disk::look_at(folder);
    names_coming_free = holder == disk::Holder::nothing;
    replacing = holder == disk::Holder::replaceable;
    return holder != disk::Holder::refused;
}

}  // namespace

std::string disk::next_temporary_name(unsigned long process_id) {
    static unsigned long counter = 0;
    return ".s3unpack-" + std::to_string(process_id) + "-" + std::to_string(++counter) + ".tmp";
}

bool put_output_file(const std::string& name, const SourceRange& source) {
    const disk::FolderHandle folder = disk::open_folder(name);
    if (!folder) {
        return false;
    }
    bool replacing = false;
    if ((!names_coming_free || source.length >= look_first_from) && !look(*folder, replacing)) {
        return false;
    }
    disk::StagedHandle staged = disk::open_staged(*folder);
    if (!staged || !disk::fill_staged(*staged, source)) {
        return false;
    }
    for (int tries_left = attempts; tries_left != 0; --tries_left) {
        const disk::Commit commit = disk::commit_staged(*folder, staged, replacing);
        if (commit != disk::Commit::name_taken) {
            return commit == disk::Commit::done;
        }
        // The name was taken from the start, or something took it while
        // the bytes were written: replace it like any name found taken.
        names_coming_free = false;
        if (!look(*folder, replacing)) {
            return false;
        }
    }
    return false;
}

}  // namespace s3unpack
