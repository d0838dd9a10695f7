// The output writer's file-system steps on POSIX systems.
//
// By default only POSIX.1-2008 calls: every folder part is opened with
// O_DIRECTORY and O_NOFOLLOW, so no link is followed on the way; the bytes
// are staged under a temporary name created with O_EXCL and O_NOFOLLOW; a
// free name is then taken with link (which refuses a name taken meanwhile)
// and a taken one replaced with rename, so the name holds the old file or
// the whole new one at every moment.
//
// On Linux, faster and stronger calls stand in where the system offers
// them: folder parts are opened with O_PATH; the bytes go to a file with no
// name at all (O_TMPFILE), so that even a kill leaves nothing behind, and it
// is linked in under its name once complete (a replacement below 1 MiB keeps
// the temporary name, which costs fewer steps); a temporary name takes a free
// name with renameat2(RENAME_NOREPLACE) in one step; and a replacement is
// exchanged with the old file in one step (RENAME_EXCHANGE), which, unlike
// renaming over it, does not make ext4 force the new file's blocks out to
// disk at once. Where one of them is refused, the portable way is taken.
// Building with S3UNPACK_PORTABLE leaves all of them out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "copy_range.h"
#include "interrupt.h"
#include "output_disk.h"

#if defined(__linux__) && !defined(S3UNPACK_PORTABLE)
#define S3UNPACK_LINUX_CALLS 1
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

// Creates a fresh temporary name in `folder` exclusively, armed for removal.
disk::StagedHandle create_temporary(int folder) {
    for (int attempt = 0; attempt < disk::temporary_name_attempts; ++attempt) {
        std::string temporary = disk::next_temporary_name(static_cast<unsigned long>(getpid()));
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
// A new name always takes an unnamed file, so that no kill can leave a
// partial file under it. A replacement below this size is staged under a
// temporary name instead: it then costs fewer steps (no link of the unnamed
// file), and only a kill in the instant of its short write could leave the
// temporary name behind, while the old file keeps its bytes.
constexpr std::uint64_t unnamed_replacement_from = std::uint64_t{1} << 20;

// Cleared for the rest of the run once an unnamed file could not be linked
// in, as where /proc is missing: the bytes are then staged under a
// temporary name from the start.
bool unnamed_files_linkable = true;

// Links the open unnamed `file` into `folder` as `name`; 0 or the error.
// Through /proc for any user; AT_EMPTY_PATH where /proc is missing (it needs
// a capability that root has).
int link_unnamed(int file, int folder, const char* name) {
    char own_path[32];
    std::snprintf(own_path, sizeof own_path, "/proc/self/fd/%d", file);
    if (linkat(AT_FDCWD, own_path, folder, name, AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    if (errno == EEXIST) {
        return EEXIST;
    }
    return linkat(file, "", folder, name, AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// Gives the complete unnamed file a temporary name, armed for removal. When
// it cannot be linked in at all, its bytes are copied to a new temporary
// file instead. False when neither works.
bool name_unnamed(disk::StagedHandle& staged) {
    for (int attempt = 0; attempt < disk::temporary_name_attempts; ++attempt) {
        std::string temporary = disk::next_temporary_name(static_cast<unsigned long>(getpid()));
        const InterruptHold hold;
        const int error = link_unnamed(staged->file.get(), staged->folder, temporary.c_str());
        if (error == 0) {
            arm_removal(staged->folder, temporary.c_str());
            staged->temporary = std::move(temporary);
            return true;
        }
        if (error != EEXIST) {
            break;
        }
    }
    unnamed_files_linkable = false;
    struct stat status {};
    disk::StagedHandle named = create_temporary(staged->folder);
    if (!named || fstat(staged->file.get(), &status) != 0 ||
        !copy_descriptor_range(staged->file.get(), 0, static_cast<std::uint64_t>(status.st_size),
                               named->file.get())) {
        return false;
    }
    staged = std::move(named);
    return true;
}

// Links the complete unnamed file in under the free name `leaf`.
std::optional<disk::Commit> take_free_name_unnamed(disk::StagedHandle& staged, const std::string& leaf) {
    const int error = link_unnamed(staged->file.get(), staged->folder, leaf.c_str());
    if (error == EEXIST) {
        return disk::Commit::name_taken;
    }
    if (error != 0) {
        return std::nullopt;  // cannot be linked in: go through a temporary name
    }
    if (!staged->file.close_checked()) {
        unlinkat(staged->folder, leaf.c_str(), 0);
        return disk::Commit::failed;
    }
    return disk::Commit::done;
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
    if (S_ISREG(status.st_mode) && faccessat(folder.fd(), leaf.c_str(), W_OK, AT_EACCESS) != 0) {
        return Holder::refused;
    }
    return Holder::replaceable;
}

Staging open_staged(Folder& folder, const std::string&, [[maybe_unused]] std::uint64_t size,
                    [[maybe_unused]] bool replacing) {
#if defined(S3UNPACK_LINUX_CALLS) && defined(O_TMPFILE)
    if (unnamed_files_linkable && (!replacing || size >= unnamed_replacement_from)) {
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
        if (!replacing) {
            if (const std::optional<Commit> commit = take_free_name_unnamed(staged, leaf)) {
                if (*commit == Commit::done) {
                    staged.reset();
                }
                return *commit;
            }
        }
        if (!name_unnamed(staged)) {
            return Commit::failed;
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
