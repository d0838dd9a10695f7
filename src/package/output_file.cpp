// The writer's policy, the same on every platform: each step is a call to
// the platform's file-system steps (platform/output_disk.h).
#include "output_file.h"

#include <cstdint>

#include "copy_range.h"
#include "platform/output_disk.h"

namespace s3unpack {

namespace {

// How many times a commit is tried when the name comes and goes between the
// steps, or the staged file must be staged again: then the writer gives up
// rather than loop on a name that another program keeps changing.
constexpr int attempts = 3;

// An entry of this size or more is always looked at first, so that no large
// copy is made only to find a folder under its name.
constexpr std::uint64_t look_first_from = std::uint64_t{1} << 20;

}  // namespace

Failure put_output_file(const std::string& name, const SourceRange& source, OutputRun& run) {
    const disk::OpenedFolder opened = disk::open_folder(name);
    if (!opened.folder) {
        return opened.failure;
    }
    disk::Folder& folder = *opened.folder;
    bool replacing = false;
    // Looks at what holds the name, and learns from it whether names are
    // coming free.
    const auto look = [&] {
        const disk::Look seen = disk::look_at(folder, source.package_id);
        run.names_coming_free = seen.state == disk::NameState::free;
        replacing = seen.state == disk::NameState::replaceable;
        return seen.state == disk::NameState::refused ? seen.failure : Failure::none;
    };
    if (!run.names_coming_free || source.length >= look_first_from) {
        if (const Failure refused = look(); refused != Failure::none) {
            return refused;
        }
    }
    disk::Staging staging = disk::Staging::best;
    disk::StagedHandle staged;
    for (int tries_left = attempts; tries_left != 0; --tries_left) {
        if (!staged) {
            disk::Staged opened_staged = disk::open_staged(folder, staging);
            if (!opened_staged.staged) {
                return opened_staged.failure;
            }
            staged = std::move(opened_staged.staged);
            if (const Failure failure = copy_range(source, *staged); failure != Failure::none) {
                return failure;
            }
        }
        const disk::Commit commit = disk::commit_staged(folder, staged, replacing);
        switch (commit.step) {
            case disk::Commit::done:
                return Failure::none;
            case disk::Commit::failed:
                return commit.failure;
            case disk::Commit::name_taken:
                // The name was taken from the start, or something took it
                // while the bytes were written: replace it like any name
                // found taken.
                if (const Failure refused = look(); refused != Failure::none) {
                    return refused;
                }
                break;
            case disk::Commit::stage_named:
                staging = disk::Staging::named;
                staged.reset();
                break;
        }
    }
    return Failure::other;
}

}  // namespace s3unpack
