// The writer's policy, the same on every platform: each step is a call to
// the platform's file-system steps (output_disk.h).
#include "output_file.h"

#include <string>

#include "output_disk.h"

namespace s3unpack {

namespace {

// Tries a few times when the name comes and goes between the steps, then
// gives up rather than loop on a name that another program keeps changing.
constexpr int attempts = 3;

}  // namespace

std::string disk::next_temporary_name(unsigned long process_id) {
    static unsigned long counter = 0;
    return ".s3unpack-" + std::to_string(process_id) + "-" + std::to_string(++counter) + ".tmp";
}

bool put_output_file(const std::string& name, const SourceRange& source) {
    std::string leaf;
    const disk::FolderHandle folder = disk::open_folder(name, leaf);
    if (!folder) {
        return false;
    }
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const disk::Holder holder = disk::look_at(*folder, leaf);
        if (holder == disk::Holder::refused) {
            return false;
        }
        bool replacing = holder == disk::Holder::replaceable;
        disk::Staging staging = disk::open_staged(*folder, leaf, source.length, replacing);
        if (staging.name_taken) {
            continue;
        }
        if (!staging.file || !disk::fill_staged(*staging.file, source)) {
            return false;
        }
        for (int commit_attempt = 0; commit_attempt < attempts; ++commit_attempt) {
            const disk::Commit commit = disk::commit_staged(*folder, staging.file, leaf, replacing);
            if (commit != disk::Commit::name_taken) {
                return commit == disk::Commit::done;
            }
            // Something took the free name while the bytes were written:
            // replace it like any name that was taken from the start.
            const disk::Holder now = disk::look_at(*folder, leaf);
            if (now == disk::Holder::refused) {
                return false;
            }
            replacing = now == disk::Holder::replaceable;
        }
        return false;
    }
    return false;
}

}  // namespace s3unpack
