// Staging under a temporary name on POSIX systems: the temporary is created
// with O_EXCL and O_NOFOLLOW beside the target; once complete it takes a
// free name by an exclusive rename where the system has one, or by a link
// (which refuses a name taken meanwhile) and an unlink, and a taken name by
// a rename, so the name holds the old file or the whole new one at every
// moment.
#include <sys/stat.h>

#include <cerrno>

#include "interrupt_posix.h"
#include "output_disk_posix.h"
#include "system_calls_posix.h"

namespace s3unpack {

namespace {

constexpr int new_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// Gives the temporary name to `leaf` while `leaf` is free.
disk::Commit take_free_name(int folder, const char* temporary, const std::string& leaf) {
    switch (rename_exclusive(folder, temporary, leaf.c_str())) {
        case Exclusive::done:
            return disk::Commit::done;
        case Exclusive::taken:
            return disk::Commit::name_taken;
        case Exclusive::failed:
            return disk::Commit::failed;
        case Exclusive::not_offered:
            break;
    }
    if (linkat(folder, temporary, folder, leaf.c_str(), 0) == 0) {
        if (unlinkat(folder, temporary, 0) == 0) {
            return disk::Commit::done;
        }
        unlinkat(folder, leaf.c_str(), 0);  // no success may leave the temporary name behind
        return disk::Commit::failed;
    }
    if (errno == EEXIST) {
        return disk::Commit::name_taken;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOTSUP && errno != ENOSYS && errno != EMLINK) {
        return disk::Commit::failed;
    }
    // A file system without hard links: rename, once a last look finds the
    // name still free.
    struct stat status {};
    if (fstatat(folder, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        return disk::Commit::name_taken;
    }
    if (errno != ENOENT) {
        return disk::Commit::failed;
    }
    return rename_over(folder, temporary, leaf);
}

}  // namespace

disk::StagedHandle create_temporary(disk::Folder& folder) {
    if (is_append_only(folder)) {
        return nullptr;
    }
    for (int tries_left = disk::temporary_name_attempts; tries_left != 0; --tries_left) {
        std::string temporary = disk::next_temporary_name(process_id());
        const InterruptHold hold;
        Descriptor file(openat(folder.fd(), temporary.c_str(), new_file_flags, 0666));
        if (file) {
            arm_removal(folder.fd(), temporary.c_str());
            return disk::StagedHandle(new disk::StagedFile{folder.fd(), std::move(file), std::move(temporary)});
        }
        if (errno != EEXIST) {
            return nullptr;
        }
    }
    return nullptr;
}

disk::Commit rename_over(int folder, const char* temporary, const std::string& leaf) {
    return renameat(folder, temporary, folder, leaf.c_str()) == 0 ? disk::Commit::done : disk::Commit::failed;
}

disk::Commit commit_temporary(disk::StagedHandle& staged, const std::string& leaf, bool replacing,
                              ReplaceStep replace) {
    if (staged->file && !staged->file.close_checked()) {
        return disk::Commit::failed;
    }
    const char* temporary = staged->temporary.c_str();
    const disk::Commit commit =
        replacing ? replace(staged->folder, temporary, leaf) : take_free_name(staged->folder, temporary, leaf);
    if (commit == disk::Commit::done) {
        {
            const InterruptHold hold;
            disarm_removal();
        }
        staged->temporary.clear();  // nothing is left to discard
    }
    return commit;
}

}  // namespace s3unpack
