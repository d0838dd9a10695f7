// The output writer's file-system steps on Windows, through the wide Win32
// calls with names converted from UTF-8 once.
//
// Every folder part of a name is opened as a handle without following a
// reparse point (a link or junction), checked to be a folder, and held
// without delete sharing until the file is in place: while it is held, the
// folder cannot be renamed, removed or swapped for a link, so the path
// reaches the folders that were checked.
//
// A file is created exclusively (CREATE_NEW), under its own name when the
// name is free and under a temporary name beside it otherwise, and marked
// for deletion at once; the mark is cleared only when every byte is
// written, just before the file is closed or moved into place. So a process
// that ends in the middle, even by TerminateProcess ("End task"), leaves
// nothing: its handles close and the file goes with them. A complete
// temporary file then takes the name in one step (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING). (The C runtime cannot do this: its rename
// fails when the target exists, and its fopen has no exclusive mode.)
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "copy_range.h"
#include "interrupt.h"
#include "output_disk.h"

namespace s3unpack {

namespace {

std::optional<std::wstring> to_wide(std::string_view utf8) {
    if (utf8.empty()) {
        return std::wstring();
    }
    const int size = static_cast<int>(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (needed <= 0) {
        return std::nullopt;  // not UTF-8: there is no file name that is written as reported
    }
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), needed);
    return wide;
}

bool is_separator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Sets or clears the mark that deletes an open file when its last handle
// closes.
bool mark_for_deletion(HANDLE file, bool marked) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = marked ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

// The longest path that the interrupt cleanup can hold for a temporary file.
constexpr std::size_t longest_temporary_path = 1000;

}  // namespace

namespace disk {

struct Folder {
    std::wstring prefix;         // the folder part with its final separator; empty for the working directory
    std::vector<HANDLE> held;    // each folder part, held open
    ~Folder() {
        for (const HANDLE part : held) {
            CloseHandle(part);
        }
    }
};

struct StagedFile {
    HANDLE file = INVALID_HANDLE_VALUE;  // open, marked for deletion, until the bytes are complete
    std::wstring path;
    bool temporary = false;  // under a temporary name rather than its own
};

void FolderClose::operator()(Folder* folder) const noexcept { delete folder; }

void StagedDiscard::operator()(StagedFile* staged) const noexcept {
    {
        const InterruptHold hold;
        if (staged->file != INVALID_HANDLE_VALUE) {
            mark_for_deletion(staged->file, true);
            CloseHandle(staged->file);
        } else if (staged->temporary) {
            DeleteFileW(staged->path.c_str());
        }
        disarm_removal();
    }
    delete staged;
}

FolderHandle open_folder(const std::string& name, std::string& leaf) {
    std::size_t last = name.find_last_of("/\\");
    last = last == std::string::npos ? 0 : last + 1;
    std::optional<std::wstring> prefix = to_wide(name.substr(0, last));
    if (!prefix || !to_wide(name.substr(last))) {
        return nullptr;
    }
    leaf = name.substr(last);
    if (leaf.empty() || leaf == ".") {
        return nullptr;
    }
    FolderHandle folder(new Folder);
    folder->prefix = std::move(*prefix);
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
        const HANDLE held = CreateFileW(path.substr(0, end).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (held == INVALID_HANDLE_VALUE) {
            return nullptr;
        }
        folder->held.push_back(held);
        BY_HANDLE_FILE_INFORMATION information{};
        if (!GetFileInformationByHandle(held, &information) ||
            !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            return nullptr;  // not a folder, or a link or junction
        }
    }
    return folder;
}

// A folder, and a read-only file, are refused; anything else is replaced.
Holder look_at(Folder& folder, const std::string& leaf) {
    const std::optional<std::wstring> wide = to_wide(leaf);
    if (!wide) {
        return Holder::refused;
    }
    const DWORD attributes = GetFileAttributesW((folder.prefix + *wide).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Holder::nothing : Holder::refused;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_READONLY)) {
        return Holder::refused;
    }
    return Holder::replaceable;
}

Staging open_staged(Folder& folder, const std::string& leaf, std::uint64_t, bool replacing) {
    const std::optional<std::wstring> wide = to_wide(leaf);
    if (!wide) {
        return {};
    }
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        StagedHandle staged(new StagedFile);
        staged->path = folder.prefix;
        if (replacing) {
            const std::string temporary = next_temporary_name(GetCurrentProcessId());
            staged->path.append(temporary.begin(), temporary.end());  // ASCII
            if (staged->path.size() > longest_temporary_path) {
                return {};
            }
        } else {
            staged->path += *wide;
        }
        const InterruptHold hold;
        staged->file = CreateFileW(staged->path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (staged->file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            const bool exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                                (error == ERROR_ACCESS_DENIED &&
                                 GetFileAttributesW(staged->path.c_str()) != INVALID_FILE_ATTRIBUTES);
            if (exists && replacing) {
                continue;  // another temporary name
            }
            return {nullptr, exists};
        }
        if (!mark_for_deletion(staged->file, true)) {
            // Without the mark a kill could leave a partial file: refuse.
            CloseHandle(staged->file);
            staged->file = INVALID_HANDLE_VALUE;
            DeleteFileW(staged->path.c_str());
            return {};
        }
        // Only a file created here is ever deleted by the discard.
        staged->temporary = replacing;
        return {std::move(staged), false};
    }
    return {};
}

bool fill_staged(StagedFile& staged, const SourceRange& source) { return copy_range(source, staged.file); }

namespace {

// Keeps the complete staged file and gives it its name; inside a hold.
Commit keep_and_name(Folder& folder, StagedFile& staged, const std::wstring& leaf, bool replacing) {
    if (staged.file != INVALID_HANDLE_VALUE) {
        // Complete: keep it when its handle closes.
        if (!mark_for_deletion(staged.file, false)) {
            return Commit::failed;
        }
        const bool closed = CloseHandle(staged.file) != FALSE;
        staged.file = INVALID_HANDLE_VALUE;
        if (!closed) {
            DeleteFileW(staged.path.c_str());
            staged.temporary = false;
            return Commit::failed;
        }
        if (staged.temporary) {
            arm_removal(staged.path.c_str());
        }
    }
    if (staged.temporary) {
        const std::wstring target = folder.prefix + leaf;
        if (!MoveFileExW(staged.path.c_str(), target.c_str(), replacing ? MOVEFILE_REPLACE_EXISTING : 0)) {
            const DWORD error = GetLastError();
            return !replacing && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) ? Commit::name_taken
                                                                                              : Commit::failed;
        }
        disarm_removal();
        staged.temporary = false;
    }
    return Commit::done;
}

}  // namespace

Commit commit_staged(Folder& folder, StagedHandle& staged, const std::string& leaf, bool replacing) {
    const std::optional<std::wstring> wide = to_wide(leaf);
    if (!wide) {
        return Commit::failed;
    }
    Commit commit = Commit::failed;
    {
        const InterruptHold hold;
        commit = keep_and_name(folder, *staged, *wide, replacing);
    }
    if (commit == Commit::done) {
        staged.reset();  // nothing is left to discard
    }
    return commit;
}

}  // namespace disk

}  // namespace s3unpack
