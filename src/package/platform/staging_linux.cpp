// Staging on Linux: the bytes of every entry go to a file with no name at
// all (O_TMPFILE), so that a kill while they are written leaves nothing.
// Once complete, it is linked in through its own descriptor (AT_EMPTY_PATH,
// or /proc where that is refused): straight under a free name, or for a
// replacement under a temporary name that is then exchanged with the old
// file in one step (RENAME_EXCHANGE), which, unlike renaming over it, does
// not make ext4 force the new file's blocks out to disk at once; the old
// file then goes with the temporary name. A file system that cannot make or
// link unnamed files in stages under temporary names from then on
// (temporary_name_posix.cpp).
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "copy_range_posix.h"
#include "interrupt_posix.h"
#include "output_disk_posix.h"

namespace s3unpack {

namespace {

// The file systems, by device, found unable to make or link an unnamed
// file: in folders on them the bytes are staged under a temporary name from
// the start. While it is empty, as it is almost always, no folder is looked
// at for its device.
std::vector<dev_t> unnamed_refused_devices;

bool is_unnamed_refused(dev_t device) {
    return std::find(unnamed_refused_devices.begin(), unnamed_refused_devices.end(), device) !=
           unnamed_refused_devices.end();
}

void refuse_unnamed_on(dev_t device) {
    if (!is_unnamed_refused(device)) {
        unnamed_refused_devices.push_back(device);
    }
}

std::optional<dev_t> device_of(int folder) {
    struct stat status {};
    return fstatat(folder, "", &status, AT_EMPTY_PATH) == 0 ? std::optional(status.st_dev) : std::nullopt;
}

bool can_stage_unnamed(int folder) {
    if (unnamed_refused_devices.empty()) {
        return true;
    }
    const std::optional<dev_t> device = device_of(folder);
    return device && !is_unnamed_refused(*device);
}

// The errors with which an open with O_TMPFILE says that this file system
// (or kernel) cannot make unnamed files at all, as opposed to an error of
// this one entry (no space, no permission).
bool is_unnamed_file_refusal(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == ENOSYS || error == EINVAL;
}

// The errors with which a link of an unnamed file says that this way
// cannot link it at all, as opposed to an error of this one entry (the
// folder full, a quota, too many links, an I/O error).
bool is_link_refusal(int error) {
    return error == ENOENT || error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

// Cleared once AT_EMPTY_PATH was refused where /proc then linked the file:
// on older kernels it needs a capability that only root has.
bool empty_path_links = true;

// What link_unnamed answers when neither way can link the file in here.
constexpr int link_refused = -1;

// Links the open unnamed `file` into `folder` as `name`: 0, the error of
// this entry (EEXIST when the name is taken), or link_refused. Through the
// descriptor itself (AT_EMPTY_PATH) first, through /proc where that is
// refused.
int link_unnamed(int file, int folder, const char* name) {
    if (empty_path_links) {
        if (linkat(file, "", folder, name, AT_EMPTY_PATH) == 0) {
            return 0;
        }
        if (!is_link_refusal(errno)) {
            return errno;
        }
    }
    char own_path[32];
    std::snprintf(own_path, sizeof own_path, "/proc/self/fd/%d", file);
    if (linkat(AT_FDCWD, own_path, folder, name, AT_SYMLINK_FOLLOW) == 0) {
        empty_path_links = false;
        return 0;
    }
    return is_link_refusal(errno) ? link_refused : errno;
}

// Links the complete unnamed file in under `leaf` while it is free, and
// closes it; empty when this file system cannot link it in.
std::optional<disk::Commit> link_under_free_name(disk::StagedFile& staged, const std::string& leaf) {
    const int error = link_unnamed(staged.file.get(), staged.folder, leaf.c_str());
    if (error == link_refused) {
        return std::nullopt;
    }
    if (error != 0) {
        return error == EEXIST ? disk::Commit::name_taken : disk::Commit::failed;
    }
    if (!staged.file.close_checked()) {
        unlinkat(staged.folder, leaf.c_str(), 0);
        return disk::Commit::failed;
    }
    return disk::Commit::done;
}

// Gives the complete unnamed file a temporary name, armed for removal;
// empty when this file system cannot link it in.
std::optional<disk::Commit> link_under_temporary_name(disk::StagedFile& staged) {
    for (int tries_left = disk::temporary_name_attempts; tries_left != 0; --tries_left) {
        std::string temporary = disk::next_temporary_name(process_id());
        const InterruptHold hold;
        const int error = link_unnamed(staged.file.get(), staged.folder, temporary.c_str());
        if (error == 0) {
            arm_removal(staged.folder, temporary.c_str());
            staged.temporary = std::move(temporary);
            return disk::Commit::done;
        }
        if (error == link_refused) {
            return std::nullopt;
        }
        if (error != EEXIST) {
            return disk::Commit::failed;
        }
    }
    return disk::Commit::failed;
}

// Exchanges the temporary with what holds `leaf`, then removes the
// temporary name, which now holds the old file.
disk::Commit exchange_into_place(int folder, const char* temporary, const std::string& leaf) {
    if (renameat2(folder, temporary, folder, leaf.c_str(), RENAME_EXCHANGE) == 0) {
        if (unlinkat(folder, temporary, 0) == 0) {
            return disk::Commit::done;
        }
        // It cannot be removed (a folder took the name after it was looked
        // at, or the removal failed): put it back. The temporary name then
        // holds the new file again, and goes when the staged file is
        // discarded.
        renameat2(folder, temporary, folder, leaf.c_str(), RENAME_EXCHANGE);
        return disk::Commit::failed;
    }
    // No exchange on this file system, or the name went free meanwhile: a
    // rename still replaces it in one step.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOENT) {
        return disk::Commit::failed;
    }
    return rename_over(folder, temporary, leaf);
}

// This file system cannot link unnamed files in: its folders stage under
// temporary names from now on, and the complete unnamed file's bytes are
// copied to a new temporary file. False when that fails.
bool restage_under_temporary_name(disk::Folder& folder, disk::StagedHandle& staged) {
    struct stat status {};
    if (fstat(staged->file.get(), &status) != 0) {
        return false;
    }
    refuse_unnamed_on(status.st_dev);
    disk::StagedHandle named = create_temporary(folder);
    if (!named || !copy_descriptor_range(staged->file.get(), 0, static_cast<std::uint64_t>(status.st_size),
                                         named->file.get())) {
        return false;
    }
    staged = std::move(named);
    return true;
}

}  // namespace

namespace disk {

StagedHandle open_staged(Folder& folder) {
    if (can_stage_unnamed(folder.fd())) {
        // Readable too, so that its bytes can be copied to a named file
        // should it turn out that it cannot be linked in.
        Descriptor file(openat(folder.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
        if (file) {
            return StagedHandle(new StagedFile{folder.fd(), std::move(file), {}});
        }
        // Where this file system cannot make unnamed files, it is not
        // asked again; any other error is left to the temporary's creation.
        if (is_unnamed_file_refusal(errno)) {
            if (const std::optional<dev_t> device = device_of(folder.fd())) {
                refuse_unnamed_on(*device);
            }
        }
    }
    return create_temporary(folder);
}

Commit commit_staged(Folder& folder, StagedHandle& staged, bool replacing) {
    if (!staged->temporary.empty()) {
        return commit_temporary(staged, folder.leaf, replacing);
    }
    const std::optional<Commit> linked =
        replacing ? link_under_temporary_name(*staged) : link_under_free_name(*staged, folder.leaf);
    if (!linked) {
        if (!restage_under_temporary_name(folder, staged)) {
            return Commit::failed;
        }
        return commit_temporary(staged, folder.leaf, replacing);
    }
    if (replacing && *linked == Commit::done) {
        return commit_temporary(staged, folder.leaf, true, exchange_into_place);
    }
    return *linked;
}

}  // namespace disk

}  // namespace s3unpack
