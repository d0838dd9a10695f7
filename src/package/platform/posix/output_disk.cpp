// The output writer's steps on POSIX systems: every folder part of a name
// is opened with O_DIRECTORY and O_NOFOLLOW, and what holds the name is
// looked at without following a link. The commit has four cases:
//
//   new name,  unnamed  linked in under the name.
//   replacing, unnamed  linked in under a temporary name, then as below.
//   new name,  named    an exclusive rename, else a link and an unlink; a
//                       name taken meanwhile is refused.
//   replacing, named    exchanged with the old file in one step, the old
//                       file then removed under the temporary name; else a
//                       rename over the old file.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "package/platform/output_disk.h"
#include "package/platform/package_match.h"
#include "package/platform/temporary_name.h"
#include "posix.h"
#include "system_calls.h"

namespace s3unpack {

namespace disk {

struct TargetName {
    Descriptor descriptor;  // the folder; empty for the working directory itself
    std::string leaf;       // the name's last component
    // Set for the rest of the entry once an unnamed file could not take a
    // name here: its bytes are staged again under a temporary name. The next
    // entry asks for an unnamed file again.
    bool stage_named = false;
    int fd() const { return descriptor ? descriptor.get() : AT_FDCWD; }
};

struct StagedFile {
    int folder = AT_FDCWD;
    Descriptor file;        // open until the bytes are complete and the file has a name
    std::string temporary;  // its temporary name; empty while it has none
};

}  // namespace disk

namespace {

// A folder part is opened for searching alone where the system allows it
// (O_PATH on Linux, O_SEARCH where the C library defines it), so that a
// folder the user may write and search but not list takes its entries.
// Opened for reading, as where neither is offered (the GNU C library
// defines no O_SEARCH, and the portable build leaves O_PATH out), it needs
// read permission too: without those flags POSIX opens no descriptor of a
// folder that the user may not read, and a folder part is used only
// through its descriptor, never by its path, so that no link put in its
// place is followed.
#if defined(__linux__) && !defined(S3UNPACK_PORTABLE) && defined(O_PATH)
constexpr int folder_access = O_PATH;
#elif defined(O_SEARCH)
constexpr int folder_access = O_SEARCH;
#else
constexpr int folder_access = O_RDONLY;
#endif
constexpr int folder_flags = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct OpenedPart {
    Descriptor folder;  // empty when it failed
    int error = 0;      // why, when it failed
};

// Opens the folder part `part` of `parent` without following a link; a
// system older than its headers may not know the search-only flag
// (EINVAL), and is asked to open it for reading instead.
OpenedPart open_folder_part(int parent, const char* part) {
    int folder = openat(parent, part, folder_access | folder_flags);
    if (folder < 0 && errno == EINVAL) {
        folder = openat(parent, part, O_RDONLY | folder_flags);
    }
    if (folder < 0) {
        return {{}, errno};
    }
    return {Descriptor(folder)};
}

// What the writer asks of the system once for the whole process, at its
// first use: the tool never forks and never changes its user.
struct ThisProcess {
    unsigned long id;
    uid_t effective_user;
};

const ThisProcess& this_process() {
    static const ThisProcess process{static_cast<unsigned long>(getpid()), geteuid()};
    return process;
}

disk::Commit failed(int error) { return {disk::Commit::failed, failure_of(error)}; }

// A name found taken (EEXIST) or, for any other error, a failure.
disk::Commit taken_or_failed(int error) {
    return error == EEXIST ? disk::Commit{disk::Commit::name_taken} : failed(error);
}

// How a staged file gets its temporary name: a new file is created under it,
// or the complete unnamed file is linked in under it.
enum class Giving { create, link };

// What giving a temporary name came to.
struct Given {
    enum Step {
        given,
        stage_again,  // the unnamed file cannot be linked in here
        failed,
    } step = failed;
    Failure failure = Failure::none;  // why, when failed
};

// Gives `staged` a fresh temporary name, armed for removal.
Given give_temporary(disk::StagedFile& staged, Giving giving, disk::RunLearnt& run) {
    if (is_append_only(staged.folder)) {
        return {Given::failed, Failure::not_writable};
    }
    Answer given;
    const NameTry tried = give_temporary_name(this_process().id, run.temporary_number, [&](std::string temporary) {
        const InterruptHold hold;
        if (giving == Giving::create) {
            const int file = openat(staged.folder, temporary.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            given = file >= 0 ? Answer{Call::done} : Answer{Call::failed, errno};
            staged.file = Descriptor(file);
        } else {
            given = link_unnamed(staged.file.get(), staged.folder, temporary.c_str());
        }
        if (given.call == Call::done) {
            arm_removal(staged.folder, temporary.c_str());
            staged.temporary = std::move(temporary);
            return NameTry::given;
        }
        return given.error == EEXIST ? NameTry::taken : NameTry::failed;
    });
    if (tried == NameTry::given) {
        return {Given::given};
    }
    return given.call == Call::fall_back ? Given{Given::stage_again} : Given{Given::failed, failure_of(given.error)};
}

// New name, unnamed: links the complete file in under `leaf` while it is
// free, and closes it.
disk::Commit link_in(disk::StagedFile& staged, const char* leaf) {
    const Answer linked = link_unnamed(staged.file.get(), staged.folder, leaf);
    if (linked.call != Call::done) {
        return linked.call == Call::fall_back ? disk::Commit{disk::Commit::stage_again} : taken_or_failed(linked.error);
    }
    if (const int error = staged.file.close_checked(); error != 0) {
        unlinkat(staged.folder, leaf, 0);  // the file system could not complete its bytes
        return failed(error);
    }
    return {disk::Commit::done};
}

// New name, named: gives the temporary name to `leaf` while `leaf` is free.
disk::Commit take_free_name(int folder, const char* temporary, const char* leaf) {
    const Answer renamed = rename_exclusive(folder, temporary, leaf);
    if (renamed.call != Call::fall_back) {
        return renamed.call == Call::done ? disk::Commit{disk::Commit::done} : taken_or_failed(renamed.error);
    }
    if (linkat(folder, temporary, folder, leaf, 0) == 0) {
        // The name holds the whole file now. Where the folder will not let
        // the temporary name go (append-only, which this system cannot
        // tell), it stays beside the name, holding the same file.
        unlinkat(folder, temporary, 0);
        return {disk::Commit::done};
    }
    if (errno == EEXIST || !cannot_do_here(errno)) {
        return taken_or_failed(errno);
    }
    // A file system without hard links: rename, once a last look finds the
    // name still free.
    struct stat status {};
    if (fstatat(folder, leaf, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        return {disk::Commit::name_taken};
    }
    if (errno != ENOENT) {
        return failed(errno);
    }
    return renameat(folder, temporary, folder, leaf) == 0 ? disk::Commit{disk::Commit::done} : failed(errno);
}

// Replacing, named: puts the temporary in place of what holds `leaf`, by an
// exchange where the system has one: unlike a rename over the old file, it
// does not make ext4 force the new file's blocks out at once.
disk::Commit replace(int folder, const char* temporary, const char* leaf) {
    const Answer exchanged = exchange(folder, temporary, leaf);
    switch (exchanged.call) {
        case Call::done:
            if (unlinkat(folder, temporary, 0) == 0) {
                return {disk::Commit::done};
            }
            {
                // The old file cannot be removed (a folder took the name
                // after it was looked at, or the removal failed): put it
                // back. The temporary name then holds the new file again,
                // and goes when the staged file is discarded. Where it cannot
                // be put back either (a file system gone read-only), the
                // name holds the new file, and that is done: the old file
                // stays under the temporary name, as a kill at this moment
                // would leave it.
                const int error = errno;
                if (exchange(folder, temporary, leaf).call != Call::done) {
                    return {disk::Commit::done};
                }
                return failed(error);
            }
        case Call::failed:
            if (exchanged.error != ENOENT) {
                return failed(exchanged.error);
            }
            break;  // the name went free meanwhile: a rename still gives it
        case Call::fall_back:
            break;
    }
    return renameat(folder, temporary, folder, leaf) == 0 ? disk::Commit{disk::Commit::done} : failed(errno);
}

}  // namespace

namespace disk {

void end_record(TargetName* target) noexcept { delete target; }

void end_record(StagedFile* staged) noexcept {
    if (!staged->temporary.empty()) {
        const InterruptHold hold;
        remove_armed(staged->folder, staged->temporary.c_str());
    }
    delete staged;  // an unnamed file goes with its descriptor
}

OpenedTarget open_target(std::string_view name) {
    TargetHandle target(new TargetName);
    std::size_t start = 0;
    for (std::size_t slash; (slash = name.find('/', start)) != std::string_view::npos; start = slash + 1) {
        const std::string part(name.substr(start, slash - start));
        if (part.empty() || part == ".") {
            continue;
        }
        OpenedPart next = open_folder_part(target->fd(), part.c_str());
        if (!next.folder) {
            return {nullptr, failure_of(next.error)};  // missing, not a folder, a link, or not searchable
        }
        target->descriptor = std::move(next.folder);
    }
    target->leaf = std::string(name.substr(start));
    return {std::move(target)};
}

namespace {

// What `status` says of what holds a name, not followed.
NameHolder holder_of(const struct stat& status) {
    const NameHolder::Kind kind = S_ISLNK(status.st_mode)   ? NameHolder::link
                                  : S_ISREG(status.st_mode) ? NameHolder::file
                                                            : NameHolder::other;
    return {kind, facts_of(status)};
}

// What the target name leads to, opened for reading: through the link if it
// is one, and without waiting at a FIFO.
ReachedFile reach(const TargetName& target, bool through_link) {
    Descriptor opened(openat(target.fd(), target.leaf.c_str(),
                             O_RDONLY | O_NONBLOCK | O_CLOEXEC | (through_link ? 0 : O_NOFOLLOW)));
    struct stat status {};
    if (!opened || fstat(opened.get(), &status) != 0) {
        return {};
    }
    return {package_file_of(std::move(opened)), S_ISREG(status.st_mode), facts_of(status)};
}

}  // namespace

// A folder, the package itself (by another name too, or the link it was
// named by) and a file that may not be written are refused; anything else (a
// file, a link, a special file) is replaced.
Look look_at(TargetName& target, const SourceRange& source) {
    struct stat status {};
    if (fstatat(target.fd(), target.leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? Look{NameState::free} : Look{NameState::refused, failure_of(errno)};
    }
    if (S_ISDIR(status.st_mode)) {
        return {NameState::refused, Failure::folder_in_the_way};
    }
    if (is_the_package(holder_of(status), source, [&](bool through_link) { return reach(target, through_link); })) {
        return {NameState::refused, Failure::is_the_package};
    }
    // The owner may write a file whose owner write bit is set; for anyone
    // else the system tells (groups, access lists, root).
    if (S_ISREG(status.st_mode) &&
        !(status.st_uid == this_process().effective_user && (status.st_mode & S_IWUSR) != 0) &&
        faccessat(target.fd(), target.leaf.c_str(), W_OK, AT_EACCESS) != 0) {
        return {NameState::refused, Failure::not_writable};
    }
    return {NameState::replaceable};
}

Staged open_staged(TargetName& target, RunLearnt& run) {
    StagedHandle staged(new StagedFile{target.fd(), {}, {}});
    if (!target.stage_named) {
        Unnamed unnamed = open_unnamed(target.fd());
        if (unnamed.answer.call == Call::done) {
            staged->file = std::move(unnamed.file);
            return {std::move(staged)};
        }
        if (unnamed.answer.call == Call::failed) {
            return {nullptr, failure_of(unnamed.answer.error)};
        }
    }
    const Given given = give_temporary(*staged, Giving::create, run);
    if (given.step != Given::given) {
        return {nullptr, given.failure};
    }
    return {std::move(staged)};
}

Written write_staged(StagedFile& staged, const char* bytes, std::size_t size) {
    const ssize_t written = write(staged.file.get(), bytes, size);
    if (written > 0) {
        return {static_cast<std::size_t>(written)};
    }
    return {0, written == 0 ? Failure::other : failure_of(errno)};
}

namespace {

// The commit's four cases (see the top of this file).
Commit name_staged(const TargetName& target, StagedFile& file, bool replacing, RunLearnt& run) {
    const char* leaf = target.leaf.c_str();
    Commit commit;
    if (file.temporary.empty() && !replacing) {
        commit = link_in(file, leaf);
    } else {
        if (file.temporary.empty()) {
            switch (const Given given = give_temporary(file, Giving::link, run); given.step) {
                case Given::given:
                    break;
                case Given::stage_again:
                    return {Commit::stage_again};
                case Given::failed:
                    return {Commit::failed, given.failure};
            }
        }
        if (const int error = file.file ? file.file.close_checked() : 0; error != 0) {
            return failed(error);
        }
        commit = replacing ? replace(file.folder, file.temporary.c_str(), leaf)
                           : take_free_name(file.folder, file.temporary.c_str(), leaf);
    }
    if (commit.step == Commit::done) {
        if (!file.temporary.empty()) {
            const InterruptHold hold;
            disarm_removal();
        }
        file.temporary.clear();  // nothing is left to discard
    }
    return commit;
}

}  // namespace

Commit commit_staged(TargetName& target, StagedHandle& staged, bool replacing, RunLearnt& run) {
    const Commit commit = name_staged(target, *staged, replacing, run);
    if (commit.step == Commit::stage_again) {
        target.stage_named = true;
    }
    return commit;
}

}  // namespace disk

Failure failure_of(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return Failure::not_writable;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:  // a file-size limit (SIGXFSZ is ignored)
            return Failure::disk_full;
        case ENOENT:
        case ENOTDIR:
        case ELOOP:  // a folder part that is a link, opened with O_NOFOLLOW
            return Failure::no_folder;
        case EISDIR:
            return Failure::folder_in_the_way;
        case ETXTBSY:
            return Failure::in_use;
        default:
            return Failure::other;
    }
}

}  // namespace s3unpack
