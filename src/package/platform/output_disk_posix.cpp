// The output writer's steps that are the same whichever way a POSIX system
// stages files: every folder part of a name is opened with O_DIRECTORY and
// O_NOFOLLOW, so no link is followed on the way (on Linux as an O_PATH
// descriptor, which needs no read permission), and what holds the name is
// looked at without following a link.
#include <sys/stat.h>

#include <cerrno>

#include "copy_range_posix.h"
#include "interrupt_posix.h"
#include "output_disk_posix.h"
#include "system_calls_posix.h"

namespace s3unpack {

namespace {

// A folder part is opened for searching alone where the system allows it,
// so that a folder the user may write and search but not list takes its
// entries; opened for reading, it needs read permission too.
#if defined(__linux__) && !defined(S3UNPACK_PORTABLE) && defined(O_PATH)
constexpr int folder_access = O_PATH;
#elif defined(O_SEARCH)
constexpr int folder_access = O_SEARCH;
#else
constexpr int folder_access = O_RDONLY;
#endif
constexpr int folder_flags = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens the folder part `part` of `parent` without following a link; a
// system older than its headers may not know the search-only flag
// (EINVAL), and is asked to open it for reading instead.
Descriptor open_folder_part(int parent, const char* part) {
    Descriptor folder(openat(parent, part, folder_access | folder_flags));
    if (folder) {
        return folder;
    }
    if (errno == EINVAL) {
        return Descriptor(openat(parent, part, O_RDONLY | folder_flags));
    }
    return folder;
}

// This process's effective user, asked of the system once: the tool never
// changes its user.
uid_t effective_user() {
    static const uid_t user = geteuid();
    return user;
}

}  // namespace

unsigned long process_id() {
    static const auto id = static_cast<unsigned long>(getpid());
    return id;
}

bool is_append_only(disk::Folder& folder) {
    // The working directory, where most entries go, is asked once a run:
    // the tool never changes it. Any other folder once an entry.
    static std::optional<bool> working_directory;
    std::optional<bool>& known = folder.descriptor ? folder.append_only : working_directory;
    if (!known) {
        known = read_append_only(folder.fd());
    }
    return *known;
}

namespace disk {

void FolderClose::operator()(Folder* folder) const noexcept { delete folder; }

void StagedDiscard::operator()(StagedFile* staged) const noexcept {
    if (!staged->temporary.empty()) {
        const InterruptHold hold;
        remove_armed(staged->folder, staged->temporary.c_str());
    }
    delete staged;  // an unnamed file goes with its descriptor
}

FolderHandle open_folder(const std::string& name) {
    FolderHandle folder(new Folder);
    std::size_t start = 0;
    for (std::size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1) {
        const std::string part = name.substr(start, slash - start);
        if (part.empty() || part == ".") {
            continue;
        }
        Descriptor next = open_folder_part(folder->fd(), part.c_str());
        if (!next) {
            return nullptr;  // missing, not a folder, or a link
        }
        folder->descriptor = std::move(next);
    }
    folder->leaf = name.substr(start);
    if (folder->leaf.empty() || folder->leaf == ".") {
        return nullptr;
    }
    return folder;
}

// A folder, a file that may not be written, and anything in a folder where
// nothing may be removed are refused; anything else (a file, a link, a
// special file) is replaced.
Holder look_at(Folder& folder) {
    struct stat status {};
    if (fstatat(folder.fd(), folder.leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? Holder::nothing : Holder::refused;
    }
    if (S_ISDIR(status.st_mode) || is_append_only(folder)) {
        return Holder::refused;
    }
    // The owner may write a file whose owner write bit is set; for anyone
    // else the system tells (groups, access lists, root).
    if (S_ISREG(status.st_mode) && !(status.st_uid == effective_user() && (status.st_mode & S_IWUSR) != 0) &&
        faccessat(folder.fd(), folder.leaf.c_str(), W_OK, AT_EACCESS) != 0) {
        return Holder::refused;
    }
    return Holder::replaceable;
}

bool fill_staged(StagedFile& staged, const SourceRange& source) { return copy_range(source, staged.file.get()); }

}  // namespace disk

}  // namespace s3unpack
