// The writer's policy, the same on every platform: each step is a call to
// the platform's file-system steps (platform/output_disk.h).
#include "output_file.h"

#include "copy_range.h"
#include "platform/output_disk.h"

namespace s3unpack {

namespace {

// How many times a commit is tried when the name comes and goes between the
// steps, or the bytes must be staged again: then the writer gives up rather
// than loop on a name that another program keeps changing.
constexpr int attempts = 3;

}  // namespace

Placed put_output_file(std::string_view name, const SourceRange& source, OutputRun& run) {
    const disk::OpenedTarget opened = disk::open_target(name);
    if (!opened.target) {
        return {opened.failure};
    }
    disk::TargetName& target = *opened.target;
    bool replacing = false;
    // Looks at what holds the name, and learns from it whether names are
    // coming free.
    const auto look = [&] {
        const disk::Look seen = disk::look_at(target, source);
        run.names_coming_free = seen.state == disk::NameState::free;
        replacing = seen.state == disk::NameState::replaceable;
        return seen.state == disk::NameState::refused ? seen.failure : Failure::none;
    };
    if (!run.names_coming_free || source.length >= large_entry_size) {
        if (const Failure refused = look(); refused != Failure::none) {
            return {refused};
        }
    }
    disk::StagedHandle staged;
    for (int tries_left = attempts; tries_left != 0; --tries_left) {
        if (!staged) {
            disk::Staged opened_staged = disk::open_staged(target, run.disk);
            if (!opened_staged.staged) {
                return {opened_staged.failure};
            }
            staged = std::move(opened_staged.staged);
            if (const Failure failure = copy_range(source, *staged, run.watch); failure != Failure::none) {
                return {failure};
            }
        }
        const disk::Commit commit = disk::commit_staged(target, staged, replacing, run.disk);
        switch (commit.step) {
            case disk::Commit::done:
                return {Failure::none, replacing};
            case disk::Commit::failed:
                return {commit.failure};
            case disk::Commit::name_taken:
                // The name was taken from the start, or something took it
                // while the bytes were written: replace it like any name
                // found taken.
                if (const Failure refused = look(); refused != Failure::none) {
                    return {refused};
                }
                break;
            case disk::Commit::stage_again:
                staged.reset();
                break;
        }
    }
    return {Failure::other};
}

}  // namespace s3unpack
