// The output writer's file-system steps on POSIX systems.
//
// By default only POSIX.1-2008 calls: every folder part is opened with
// O_DIRECTORY and O_NOFOLLOW, so no link is followed on the way; the bytes
// are staged under a temporary name created with O_EXCL and O_NOFOLLOW; a
// free name is then taken with link (which refuses a name taken meanwhile)
// and a taken one replaced with rename, so the name holds the old file or
// the whole new one at every moment. On macOS one renameatx_np with
// RENAME_EXCL takes a free name in place of the link and the unlink.
//
// On Linux, faster and stronger calls stand in where the system offers
// them: folder parts are opened with O_PATH; the bytes of every entry go to
// a file with no name at all (O_TMPFILE), so that a kill while they are
// written leaves nothing behind. Once complete, it is linked in through its
// own descriptor (AT_EMPTY_PATH, or /proc where that is refused): straight
// under a free name, or for a replacement under a temporary name that is
// then exchanged with the old file in one step (RENAME_EXCHANGE), which,
// unlike renaming over it, does not make ext4 force the new file's blocks
// out to disk at once; the old file then goes with the temporary name. A
// temporary name takes a free name with renameat2(RENAME_NOREPLACE) in one
// step. Where one of them is refused, the portable way is taken; a file
// system that cannot link unnamed files in at all stages under temporary
// names from then on. Building with S3UNPACK_PORTABLE leaves all of them out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "copy_range_posix.h"
#include "interrupt_posix.h"
#include "output_disk.h"

#if defined(__linux__) && !defined(S3UNPACK_PORTABLE)
#define S3UNPACK_LINUX_CALLS 1
#endif

// macOS 10.12 and later rename exclusively in one call (stdio.h).
#if defined(__APPLE__) && defined(RENAME_EXCL)
#define S3UNPACK_APPLE_CALLS 1
#endif

namespace s3unpack {

namespace {

// An owned file descriptor.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now; false when the close reports an error, such as a write
    // that the file system could not complete.
    bool close_checked() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    void reset() {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
    }
    int fd_ = -1;
};

#if defined(S3UNPACK_LINUX_CALLS) && defined(O_PATH)
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

constexpr int new_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

namespace disk {

struct Folder {
    Descriptor descriptor;  // empty for the working directory itself
    int fd() const { return descriptor ? descriptor.get() : AT_FDCWD; }
};

struct StagedFile {
    int folder = AT_FDCWD;
    Descriptor file;        // open until the bytes are complete and the file has a name
    std::string temporary;  // its temporary name; empty while it has none
};

void FolderClose::operator()(Folder* folder) const noexcept { delete folder; }

void StagedDiscard::operator()(StagedFile* staged) const noexcept {
    if (!staged->temporary.empty()) {
        const InterruptHold hold;
        unlinkat(staged->folder, staged->temporary.c_str(), 0);
        disarm_removal();
    }
    delete staged;  // an unnamed file goes with its descriptor
}

}  // namespace disk

namespace {

// This process's id and effective user, asked of the system once: the tool
// never forks, and never changes its user.
unsigned long process_id() {
    static const auto id = static_cast<unsigned long>(getpid());
    return id;
}

uid_t effective_user() {
    static const uid_t user = geteuid();
    return user;
}

// Creates a fresh temporary name in `folder` exclusively, armed for removal.
disk::StagedHandle create_temporary(int folder) {
    for (int attempt = 0; attempt < disk::temporary_name_attempts; ++attempt) {
        std::string temporary = disk::next_temporary_name(process_id());
        const InterruptHold hold;
        Descriptor file(openat(folder, temporary.c_str(), new_file_flags, 0666));
        if (file) {
            arm_removal(folder, temporary.c_str());
            return disk::StagedHandle(new disk::StagedFile{folder, std::move(file), std::move(temporary)});
        }
        if (errno != EEXIST) {
            return nullptr;
        }
    }
    return nullptr;
}

// Gives the staged file's temporary name to `leaf` while `leaf` is free.
disk::Commit take_free_name(disk::StagedFile& staged, const std::string& leaf) {
    const int folder = staged.folder;
    const char* temporary = staged.temporary.c_str();
#if defined(S3UNPACK_LINUX_CALLS) && defined(RENAME_NOREPLACE)
    if (renameat2(folder, temporary, folder, leaf.c_str(), RENAME_NOREPLACE) == 0) {
        return disk::Commit::done;
    }
    if (errno == EEXIST) {
        return disk::Commit::name_taken;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return disk::Commit::failed;
    }
#elif defined(S3UNPACK_APPLE_CALLS)
    if (renameatx_np(folder, temporary, folder, leaf.c_str(), RENAME_EXCL) == 0) {
        return disk::Commit::done;
    }
    if (errno == EEXIST) {
        return disk::Commit::name_taken;
    }
    if (errno != ENOTSUP && errno != EINVAL && errno != ENOSYS) {
        return disk::Commit::failed;
    }
#endif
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
    return renameat(folder, temporary, folder, leaf.c_str()) == 0 ? disk::Commit::done : disk::Commit::failed;
}

// Gives the staged file's temporary name to `leaf` in place of what is there.
disk::Commit replace_name(disk::StagedFile& staged, const std::string& leaf) {
    const int folder = staged.folder;
    const char* temporary = staged.temporary.c_str();
#if defined(S3UNPACK_LINUX_CALLS) && defined(RENAME_EXCHANGE)
    if (renameat2(folder, temporary, folder, leaf.c_str(), RENAME_EXCHANGE) == 0) {
        // The temporary name now holds what was under the name.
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
#endif
    return renameat(folder, temporary, folder, leaf.c_str()) == 0 ? disk::Commit::done : disk::Commit::failed;
}

#if defined(S3UNPACK_LINUX_CALLS) && defined(O_TMPFILE)
// The file systems, by device, found unable to link an unnamed file in:
// in folders on them the bytes are staged under a temporary name from the
// start. While it is empty, as it is almost always, no folder is looked at
// for its device.
std::vector<dev_t> unlinkable_devices;

bool is_unlinkable(dev_t device) {
    return std::find(unlinkable_devices.begin(), unlinkable_devices.end(), device) != unlinkable_devices.end();
}

bool can_stage_unnamed(int folder) {
    if (unlinkable_devices.empty()) {
        return true;
    }
    struct stat status {};
    return fstatat(folder, "", &status, AT_EMPTY_PATH) == 0 && !is_unlinkable(status.st_dev);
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
    for (int attempt = 0; attempt < disk::temporary_name_attempts; ++attempt) {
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

// This file system cannot link unnamed files in: its folders stage under
// temporary names from now on, and the complete unnamed file's bytes are
// copied to a new temporary file. False when that fails.
bool restage_under_temporary_name(disk::StagedHandle& staged) {
    struct stat status {};
    if (fstat(staged->file.get(), &status) != 0) {
        return false;
    }
    if (!is_unlinkable(status.st_dev)) {
        unlinkable_devices.push_back(status.st_dev);
    }
    disk::StagedHandle named = create_temporary(staged->folder);
    if (!named || !copy_descriptor_range(staged->file.get(), 0, static_cast<std::uint64_t>(status.st_size),
                                         named->file.get())) {
        return false;
    }
    staged = std::move(named);
    return true;
}

// Gives the complete unnamed file the name `leaf`: linked straight in under
// a free name; for a replacement, linked in under a temporary name first.
// Where the file system cannot link it, it is copied to a temporary file.
// Empty when the staged file now has a temporary name, which is to take the
// name as any temporary does.
std::optional<disk::Commit> commit_unnamed(disk::StagedHandle& staged, const std::string& leaf, bool replacing) {
    const std::optional<disk::Commit> linked =
        replacing ? link_under_temporary_name(*staged) : link_under_free_name(*staged, leaf);
    if (!linked) {
        return restage_under_temporary_name(staged) ? std::nullopt : std::optional(disk::Commit::failed);
    }
    if (replacing && *linked == disk::Commit::done) {
        return std::nullopt;
    }
    return linked;
}
#endif

}  // namespace

namespace disk {

FolderHandle open_folder(const std::string& name, std::string& leaf) {
    FolderHandle folder(new Folder);
    std::size_t start = 0;
    for (std::size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1) {
        const std::string part = name.substr(start, slash - start);
        if (part.empty() || part == ".") {
            continue;
        }
        Descriptor next(openat(folder->fd(), part.c_str(), folder_flags));
        if (!next) {
            return nullptr;  // missing, not a folder, or a link
        }
        folder->descriptor = std::move(next);
    }
    leaf = name.substr(start);
    if (leaf.empty() || leaf == ".") {
        return nullptr;
    }
    return folder;
}

// A folder, and a file that may not be written, are refused; anything else
// (a file, a link, a special file) is replaced.
Holder look_at(Folder& folder, const std::string& leaf) {
    struct stat status {};
    if (fstatat(folder.fd(), leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? Holder::nothing : Holder::refused;
    }
    if (S_ISDIR(status.st_mode)) {
        return Holder::refused;
    }
    // The owner may write a file whose owner write bit is set; for anyone
    // else the system tells (groups, access lists, root).
    if (S_ISREG(status.st_mode) && !(status.st_uid == effective_user() && (status.st_mode & S_IWUSR) != 0) &&
        faccessat(folder.fd(), leaf.c_str(), W_OK, AT_EACCESS) != 0) {
        return Holder::refused;
    }
    return Holder::replaceable;
}

Staging open_staged(Folder& folder, const std::string&, std::uint64_t, bool) {
#if defined(S3UNPACK_LINUX_CALLS) && defined(O_TMPFILE)
    if (can_stage_unnamed(folder.fd())) {
        // Readable too, so that its bytes can be copied to a named file
        // should it turn out that it cannot be linked in.
        Descriptor file(openat(folder.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
        if (file) {
            return {StagedHandle(new StagedFile{folder.fd(), std::move(file), {}}), false};
        }
    }
#endif
    return {create_temporary(folder.fd()), false};
}

bool fill_staged(StagedFile& staged, const SourceRange& source) { return copy_range(source, staged.file.get()); }

Commit commit_staged(Folder&, StagedHandle& staged, const std::string& leaf, bool replacing) {
#if defined(S3UNPACK_LINUX_CALLS) && defined(O_TMPFILE)
    if (staged->temporary.empty()) {
        if (const std::optional<Commit> commit = commit_unnamed(staged, leaf, replacing)) {
            if (*commit == Commit::done) {
                staged.reset();
            }
            return *commit;
        }
    }
#endif
    if (staged->file && !staged->file.close_checked()) {
        return Commit::failed;
    }
    const Commit commit = replacing ? replace_name(*staged, leaf) : take_free_name(*staged, leaf);
    if (commit == Commit::done) {
        {
            const InterruptHold hold;
            disarm_removal();
        }
        staged->temporary.clear();
        staged.reset();  // nothing is left to discard
    }
    return commit;
}

}  // namespace disk

}  // namespace s3unpack
