// The output writer's file-system steps on Windows (output_disk.h says what
// they promise), through the wide Win32 calls with each name converted from
// UTF-8 once, when its folder is opened: the folder record keeps the last
// component in UTF-16 for the later steps.
//
// Every folder part of a name is opened as a handle without following a
// reparse point (a link or junction), checked to be a folder, and held
// without delete sharing until the file is in place: while it is held, the
// folder cannot be renamed, removed or swapped for a link.
//
// The temporary file is created exclusively (CREATE_NEW). Where the system
// can clear a delete-on-close flag again (FileDispositionInfoEx with
// FILE_DISPOSITION_FLAG_ON_CLOSE: Windows 10 version 1809 and later), it is
// created with that flag, marked in the same call; elsewhere (older
// Windows, Wine) it is created and then given its delete disposition. The
// mark is cleared just before the complete file is closed and moved into
// place by MoveFileExW: with MOVEFILE_REPLACE_EXISTING in place of what
// holds the name, or without, so that a name taken meanwhile is found taken
// and never overwritten. (The C runtime cannot do this: its rename fails
// when the target exists, and its fopen has no exclusive mode.)
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/platform/output_disk.h"
#include "package/platform/temporary_name.h"
#include "win32.h"

namespace s3unpack {

Failure failure_of(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return Failure::not_writable;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return Failure::in_use;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_FILE_TOO_LARGE:
            return Failure::disk_full;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
            return Failure::no_folder;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return Failure::name_not_allowed;
        default:
            break;
    }
    return Failure::other;
}

namespace {

bool is_separator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Whether a call that would not take an existing name failed with `error`
// because `path` is taken. For some holders of a name (a folder, say)
// Windows answers ERROR_ACCESS_DENIED rather than that the name exists, so
// that answer counts too while something is there.
bool found_taken(DWORD error, const std::wstring& path) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
           (error == ERROR_ACCESS_DENIED && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES);
}

// Whether a move refused with `error` was refused because another program
// holds `path` open without letting it be removed (as a running game holds
// its files): the system then answers "access denied" or "sharing
// violation", and an open of the file for removal alone, sharing
// everything, is refused as a sharing violation too.
bool is_held_open(DWORD error, const std::wstring& path) {
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
        return false;
    }
    const Handle probe(CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
    return !probe && GetLastError() == ERROR_SHARING_VIOLATION;
}

// The mark that deletes a staged file when its handle closes: the handle's
// delete-on-close flag, or the file's delete disposition.
enum class Mark { on_close, disposition };

// FileDispositionInfoEx and its flags (Windows 10 version 1607 and later;
// FILE_DISPOSITION_FLAG_ON_CLOSE from version 1809), spelled out because
// the headers offer them only to programs that require that version.
constexpr auto disposition_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD disposition_delete = 0x1;
constexpr DWORD disposition_on_close = 0x8;

struct DispositionEx {
    DWORD flags;
};

// Sets or clears the mark, the way the file was marked: ERROR_SUCCESS, or
// why it could not.
DWORD set_mark(const Handle& file, Mark mark, bool marked) {
    BOOL set = FALSE;
    if (mark == Mark::on_close) {
        DispositionEx disposition{disposition_on_close | (marked ? disposition_delete : 0)};
        set = SetFileInformationByHandle(file.get(), disposition_info_ex, &disposition, sizeof disposition);
    } else {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = marked ? TRUE : FALSE;
        set = SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition);
    }
    return set ? ERROR_SUCCESS : GetLastError();
}

// Whether this system can clear a delete-on-close flag, found out at the
// first file of the run: until it is known to work, a file created marked
// could never be kept. The answer is the system's, the same for every file
// of the run, and finding it out costs a file.
enum class Support { unknown, works, refused };
Support on_close_clearing = Support::unknown;

// The longest path that the interrupt cleanup can hold for a temporary file.
constexpr std::size_t longest_temporary_path = 1000;

}  // namespace

namespace disk {

struct Folder {
    std::wstring prefix;       // the folder part with its final separator; empty for the working directory
    std::wstring leaf;         // the name's last component, kept for the later steps
    std::vector<Handle> held;  // each folder part, held open
    std::wstring target() const { return prefix + leaf; }
};

struct StagedFile {
    Handle file;  // open, marked for deletion, until the bytes are complete
    Mark mark = Mark::disposition;
    std::wstring path;     // its temporary name
    bool created = false;  // the temporary name is this file's, and goes with it
};

void end_record(Folder* folder) noexcept { delete folder; }

void end_record(StagedFile* staged) noexcept {
    {
        const InterruptHold hold;
        if (staged->file) {
            const bool marked = set_mark(staged->file, staged->mark, true) == ERROR_SUCCESS;
            staged->file = Handle();
            if (!marked && staged->mark == Mark::disposition) {
                DeleteFileW(staged->path.c_str());
            }
        } else if (staged->created) {
            DeleteFileW(staged->path.c_str());
        }
        disarm_removal();
    }
    delete staged;
}

OpenedFolder open_folder(std::string_view name) {
    std::size_t last = name.find_last_of("/\\");
    last = last == std::string_view::npos ? 0 : last + 1;
    // Not UTF-8: there is no file name that is written as reported.
    std::optional<std::wstring> prefix = to_utf16(name.substr(0, last), Invalid::refuse);
    std::optional<std::wstring> wide_leaf = to_utf16(name.substr(last), Invalid::refuse);
    if (!prefix || !wide_leaf) {
        return {nullptr, Failure::name_not_allowed};
    }
    FolderHandle folder(new Folder);
    folder->prefix = std::move(*prefix);
    folder->leaf = std::move(*wide_leaf);
    const std::wstring& path = folder->prefix;
    std::size_t start = 0;
    for (std::size_t end = 0; end < path.size(); ++end) {
        if (!is_separator(path[end])) {
            continue;
        }
        const std::wstring_view part(path.data() + start, end - start);
        start = end + 1;
        if (part.empty() || part == L".") {
            continue;
        }
        // Without FILE_SHARE_DELETE: nobody may rename or remove it while held.
        Handle held(CreateFileW(path.substr(0, end).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
        if (!held) {
            return {nullptr, failure_of(GetLastError())};
        }
        BY_HANDLE_FILE_INFORMATION information{};
        const bool known = GetFileInformationByHandle(held.get(), &information) != FALSE;
        folder->held.push_back(std::move(held));
        if (!known ||
            !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            return {nullptr, Failure::no_folder};  // not a folder, or a link or junction
        }
    }
    return {std::move(folder)};
}

namespace {

// What is there under `path`, asked of a handle opened for its attributes
// alone, sharing everything, without following a link.
HeldFile holder_of(const std::wstring& path) {
    const Handle held(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return held ? held_file(held) : not_held(GetLastError());
}

// Whether what holds the folder's name (`holder`, not followed) is the
// package or the link it was named by: the same file or link by its
// identity; or a file of the package's size that holds the package's bytes;
// or a link of that link's size that leads to such a file. The holder's
// bytes are read only when its size is the package's (or the link's).
bool is_the_package(const Folder& folder, const HeldFile& holder, const SourceRange& source) {
    const PackageIdentity& package = source.package_identity;
    const bool link = (holder.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const Likeness like = link ? (package.link ? likeness(holder.facts, *package.link) : Likeness::other)
                               : likeness(holder.facts, package.file);
    if (like != Likeness::same_size) {
        return like == Likeness::same_file;
    }
    // Through the link, if it is one, sharing everything.
    Handle opened(CreateFileW(folder.target().c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const HeldFile reached = opened ? held_file(opened) : not_held(GetLastError());
    if (reached.error != ERROR_SUCCESS) {
        return true;  // it may be the package: kept
    }
    if (reached.facts.id == package.file.id) {
        return true;
    }
    if ((reached.attributes & FILE_ATTRIBUTE_DIRECTORY) || reached.facts.size != package.file.size) {
        return false;
    }
    return source.package == nullptr ||
           holds_the_package(*source.package, *package_file_of(std::move(opened)), package.file.size);
}

}  // namespace

// A folder, the package itself (by another name too, or the link it was
// named by) and a read-only file are refused; anything else is replaced.
Look look_at(Folder& folder, const SourceRange& source) {
    const HeldFile holder = holder_of(folder.target());
    if (holder.error != ERROR_SUCCESS) {
        return holder.error == ERROR_FILE_NOT_FOUND || holder.error == ERROR_PATH_NOT_FOUND
                   ? Look{NameState::free}
                   : Look{NameState::refused, failure_of(holder.error)};
    }
    const DWORD attributes = holder.attributes;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return {NameState::refused, Failure::folder_in_the_way};
    }
    if (is_the_package(folder, holder, source)) {
        return {NameState::refused, Failure::is_the_package};
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        return {NameState::refused, Failure::not_writable};
    }
    return {NameState::replaceable};
}

// Both a new name and a replacement are staged under a temporary name; a
// new name is only known to be free again when the move finds it so.
Staged open_staged(Folder& folder) {
    StagedHandle staged(new StagedFile);
    DWORD error = ERROR_SUCCESS;
    const NameTry tried = give_temporary_name(GetCurrentProcessId(), [&](const std::string& temporary) {
        staged->path = folder.prefix;
        staged->path.append(temporary.begin(), temporary.end());  // ASCII
        if (staged->path.size() > longest_temporary_path) {
            error = ERROR_FILENAME_EXCED_RANGE;
            return NameTry::failed;
        }
        const bool in_one_call = on_close_clearing != Support::refused;
        const InterruptHold hold;
        staged->file = Handle(CreateFileW(staged->path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL | (in_one_call ? FILE_FLAG_DELETE_ON_CLOSE : 0),
                                          nullptr));
        if (!staged->file) {
            error = GetLastError();
            return found_taken(error, staged->path) ? NameTry::taken : NameTry::failed;
        }
        staged->mark = in_one_call ? Mark::on_close : Mark::disposition;
        if (in_one_call && on_close_clearing == Support::unknown) {
            // Setting the flag it has already tells whether it could be
            // cleared; where it cannot, the file goes as its handle closes,
            // and this run marks its files in two calls, under another name.
            if (set_mark(staged->file, Mark::on_close, true) != ERROR_SUCCESS) {
                on_close_clearing = Support::refused;
                staged->file = Handle();
                return NameTry::taken;
            }
            on_close_clearing = Support::works;
        }
        if (!in_one_call) {
            if (error = set_mark(staged->file, Mark::disposition, true); error != ERROR_SUCCESS) {
                // Without the mark a kill could leave a partial file: refuse.
                staged->file = Handle();
                DeleteFileW(staged->path.c_str());
                return NameTry::failed;
            }
        }
        // Only a file created here is ever deleted by the discard.
        staged->created = true;
        return NameTry::given;
    });
    if (tried != NameTry::given) {
        return {nullptr, failure_of(error)};
    }
    return {std::move(staged)};
}

Written write_staged(StagedFile& staged, const char* bytes, std::size_t size) {
    DWORD written = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
    if (!WriteFile(staged.file.get(), bytes, wanted, &written, nullptr)) {
        return {0, failure_of(GetLastError())};
    }
    return written == 0 ? Written{0, Failure::other} : Written{written};
}

namespace {

// Keeps the complete staged file and gives it its name; inside a hold.
Commit keep_and_name(const Folder& folder, StagedFile& staged, bool replacing) {
    if (staged.file) {
        // Complete: keep it when its handle closes.
        if (const DWORD error = set_mark(staged.file, staged.mark, false); error != ERROR_SUCCESS) {
            if (staged.mark == Mark::on_close) {
                on_close_clearing = Support::refused;  // the later files of the run mark in two calls
            }
            return {Commit::failed, failure_of(error)};
        }
        if (const DWORD error = staged.file.close_checked(); error != ERROR_SUCCESS) {
            DeleteFileW(staged.path.c_str());
            staged.created = false;
            return {Commit::failed, failure_of(error)};
        }
        arm_removal(staged.path.c_str());
    }
    const std::wstring target = folder.target();
    if (!MoveFileExW(staged.path.c_str(), target.c_str(), replacing ? MOVEFILE_REPLACE_EXISTING : 0)) {
        const DWORD error = GetLastError();
        if (!replacing && found_taken(error, target)) {
            return {Commit::name_taken};
        }
        return {Commit::failed, is_held_open(error, target) ? Failure::in_use : failure_of(error)};
    }
    disarm_removal();
    staged.created = false;
    return {Commit::done};
}

}  // namespace

Commit commit_staged(Folder& folder, StagedHandle& staged, bool replacing) {
    const InterruptHold hold;
    return keep_and_name(folder, *staged, replacing);
}

}  // namespace disk

}  // namespace s3unpack
