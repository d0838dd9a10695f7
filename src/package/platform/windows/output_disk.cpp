// The output writer's steps on Windows, through the wide Win32 calls, each
// name converted from UTF-8 once, when its folder is opened. Every folder
// part is held open without delete sharing and without following a reparse
// point until the file is in place. A staged file is created exclusively
// (CREATE_NEW) under a temporary name, marked for deletion until its last
// byte is written, and moved to the name by MoveFileExW.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/platform/output_disk.h"
#include "package/platform/package_match.h"
#include "package/platform/temporary_name.h"
#include "win32.h"

namespace s3unpack {

namespace {

// The errors that say more than Failure::other, and what each says.
struct ErrorMeaning {
    DWORD error;
    Failure failure;
};

constexpr ErrorMeaning error_meanings[] = {
    {ERROR_ACCESS_DENIED, Failure::not_writable},
    {ERROR_WRITE_PROTECT, Failure::not_writable},
    {ERROR_SHARING_VIOLATION, Failure::in_use},
    {ERROR_LOCK_VIOLATION, Failure::in_use},
    {ERROR_USER_MAPPED_FILE, Failure::in_use},
    {ERROR_DISK_FULL, Failure::disk_full},
    {ERROR_HANDLE_DISK_FULL, Failure::disk_full},
    {ERROR_FILE_TOO_LARGE, Failure::disk_full},
    {ERROR_FILE_NOT_FOUND, Failure::no_folder},
    {ERROR_PATH_NOT_FOUND, Failure::no_folder},
    {ERROR_DIRECTORY, Failure::no_folder},
    {ERROR_INVALID_NAME, Failure::name_not_allowed},
    {ERROR_BAD_PATHNAME, Failure::name_not_allowed},
    {ERROR_FILENAME_EXCED_RANGE, Failure::name_not_allowed},
};

}  // namespace

Failure failure_of(DWORD error) {
    const auto found = std::find_if(std::begin(error_meanings), std::end(error_meanings),
                                    [error](const ErrorMeaning& meaning) { return meaning.error == error; });
    return found == std::end(error_meanings) ? Failure::other : found->failure;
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

enum class Support { unknown, works, refused };

// What the writer learns of the system once for the whole process.
struct ProcessLearnt {
    // Whether a delete-on-close flag can be cleared, found out at the first
    // staged file: until it is known to work, a file created marked could
    // never be kept. Finding it out costs a file.
    Support on_close_clearing = Support::unknown;
};
ProcessLearnt process_learnt;

// The longest path that the interrupt cleanup can hold for a temporary file.
constexpr std::size_t longest_temporary_path = 1000;

}  // namespace

namespace disk {

struct TargetName {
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

void end_record(TargetName* target) noexcept { delete target; }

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

OpenedTarget open_target(std::string_view name) {
    std::size_t last = name.find_last_of("/\\");
    last = last == std::string_view::npos ? 0 : last + 1;
    // Not UTF-8: there is no file name that is written as reported.
    std::optional<std::wstring> prefix = to_utf16(name.substr(0, last), Invalid::refuse);
    std::optional<std::wstring> wide_leaf = to_utf16(name.substr(last), Invalid::refuse);
    if (!prefix || !wide_leaf) {
        return {nullptr, Failure::name_not_allowed};
    }
    TargetHandle target(new TargetName);
    target->prefix = std::move(*prefix);
    target->leaf = std::move(*wide_leaf);
    const std::wstring& path = target->prefix;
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
        target->held.push_back(std::move(held));
        if (!known ||
            !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            return {nullptr, Failure::no_folder};  // not a folder, or a link or junction
        }
    }
    return {std::move(target)};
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

// What `held` says of what holds a name, not followed.
NameHolder name_holder(const HeldFile& held) {
    return {(held.attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? NameHolder::link : NameHolder::file, held.facts};
}

// What the target name leads to, opened for reading through the link if it
// is one, sharing everything.
ReachedFile reach(const TargetName& target, bool through_link) {
    Handle opened(CreateFileW(target.target().c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              through_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const HeldFile reached = opened ? held_file(opened) : not_held(GetLastError());
    if (reached.error != ERROR_SUCCESS) {
        return {};
    }
    return {package_file_of(std::move(opened)), (reached.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0, reached.facts};
}

}  // namespace

// A folder, the package itself (by another name too, or the link it was
// named by) and a read-only file are refused; anything else is replaced.
Look look_at(TargetName& target, const SourceRange& source) {
    const HeldFile holder = holder_of(target.target());
    if (holder.error != ERROR_SUCCESS) {
        return holder.error == ERROR_FILE_NOT_FOUND || holder.error == ERROR_PATH_NOT_FOUND
                   ? Look{NameState::free}
                   : Look{NameState::refused, failure_of(holder.error)};
    }
    const DWORD attributes = holder.attributes;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return {NameState::refused, Failure::folder_in_the_way};
    }
    if (is_the_package(name_holder(holder), source, [&](bool through_link) { return reach(target, through_link); })) {
        return {NameState::refused, Failure::is_the_package};
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        return {NameState::refused, Failure::not_writable};
    }
    return {NameState::replaceable};
}

// Both a new name and a replacement are staged under a temporary name; a
// new name is only known to be free again when the move finds it so.
Staged open_staged(TargetName& target, RunLearnt& run) {
    StagedHandle staged(new StagedFile);
    DWORD error = ERROR_SUCCESS;
    const NameTry tried = give_temporary_name(GetCurrentProcessId(), run.temporary_number, [&](const std::string& temporary) {
        staged->path = target.prefix;
        staged->path.append(temporary.begin(), temporary.end());  // ASCII
        if (staged->path.size() > longest_temporary_path) {
            error = ERROR_FILENAME_EXCED_RANGE;
            return NameTry::failed;
        }
        const bool in_one_call = process_learnt.on_close_clearing != Support::refused;
        const InterruptHold hold;
        staged->file = Handle(CreateFileW(staged->path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL | (in_one_call ? FILE_FLAG_DELETE_ON_CLOSE : 0),
                                          nullptr));
        if (!staged->file) {
            error = GetLastError();
            return found_taken(error, staged->path) ? NameTry::taken : NameTry::failed;
        }
        staged->mark = in_one_call ? Mark::on_close : Mark::disposition;
        if (in_one_call && process_learnt.on_close_clearing == Support::unknown) {
            // Setting the flag it has already tells whether it could be
            // cleared; where it cannot, the file goes as its handle closes,
            // and this run marks its files in two calls, under another name.
            if (set_mark(staged->file, Mark::on_close, true) != ERROR_SUCCESS) {
                process_learnt.on_close_clearing = Support::refused;
                staged->file = Handle();
                return NameTry::unusable;
            }
            process_learnt.on_close_clearing = Support::works;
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
Commit keep_and_name(const TargetName& target, StagedFile& staged, bool replacing) {
    if (staged.file) {
        // Complete: keep it when its handle closes.
        if (const DWORD error = set_mark(staged.file, staged.mark, false); error != ERROR_SUCCESS) {
            if (staged.mark == Mark::on_close) {
                process_learnt.on_close_clearing = Support::refused;  // the later files of the run mark in two calls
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
    const std::wstring path = target.target();
    if (!MoveFileExW(staged.path.c_str(), path.c_str(), replacing ? MOVEFILE_REPLACE_EXISTING : 0)) {
        const DWORD error = GetLastError();
        if (!replacing && found_taken(error, path)) {
            return {Commit::name_taken};
        }
        return {Commit::failed, is_held_open(error, path) ? Failure::in_use : failure_of(error)};
    }
    disarm_removal();
    staged.created = false;
    return {Commit::done};
}

}  // namespace

Commit commit_staged(TargetName& target, StagedHandle& staged, bool replacing, RunLearnt&) {
    const InterruptHold hold;
    return keep_and_name(target, *staged, replacing);
}

}  // namespace disk

}  // namespace s3unpack
