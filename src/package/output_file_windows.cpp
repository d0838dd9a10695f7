// Output files on Windows, through the wide Win32 calls with names converted
// from UTF-8 once.
//
// A free name is created with CREATE_NEW, so nothing already there is ever
// opened for writing. For a name already taken, the bytes go to a temporary
// name in the same folder, created the same way; once it is written and
// closed, MoveFileExW with MOVEFILE_REPLACE_EXISTING gives it the name in one
// step. (The C runtime cannot do this: its rename fails when the target
// exists, and its fopen has no exclusive mode.)
//
// Ctrl-C, Ctrl-Break and closing the console run the handler on a thread of
// its own. It takes the lock that the writer holds while a file is created,
// closed or moved, marks the file being written for deletion (it goes when
// its handle closes) or deletes the closed temporary file, and ends the
// process with the exit status of an interrupted console program. The
// writer never gets the lock back.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "output_file.h"

namespace s3unpack {

namespace {

// --- Interrupts ------------------------------------------------------------

SRWLOCK state_lock = SRWLOCK_INIT;
HANDLE armed_handle = INVALID_HANDLE_VALUE;  // a file being written
wchar_t armed_path[1024];                   // or a written temporary file, when not empty

// Marks an open file for deletion when its last handle closes.
void dispose_on_close(HANDLE file) {
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
}

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    // Held until the process ends: the writer stops at its next step.
    AcquireSRWLockExclusive(&state_lock);
    if (armed_handle != INVALID_HANDLE_VALUE) {
        dispose_on_close(armed_handle);
    } else if (armed_path[0] != L'\0') {
        DeleteFileW(armed_path);
    }
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

void guard_interrupts() {
    static bool guarded = false;
    if (!guarded) {
        guarded = true;
        SetConsoleCtrlHandler(on_console_event, TRUE);
    }
}

class StateLock {
public:
    StateLock() { AcquireSRWLockExclusive(&state_lock); }
    ~StateLock() { ReleaseSRWLockExclusive(&state_lock); }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
};

// --- Names -----------------------------------------------------------------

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

// Where a name goes: its folder part (with the trailing separator, empty for
// the working directory) and its last component. Every folder on the way
// must exist and be a folder, not a link or junction.
struct Placement {
    std::wstring folder;
    std::wstring path;  // the whole name
};

std::optional<Placement> place(const std::string& name) {
    std::optional<std::wstring> wide = to_wide(name);
    if (!wide) {
        return std::nullopt;
    }
    const std::wstring& path = *wide;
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
        const DWORD attributes = GetFileAttributesW(path.substr(0, end).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            return std::nullopt;
        }
    }
    const std::wstring_view leaf(path.data() + start, path.size() - start);
    if (leaf.empty() || leaf == L".") {
        return std::nullopt;
    }
    return Placement{path.substr(0, start), path};
}

// --- Files -----------------------------------------------------------------

bool write_all(HANDLE file, const char* bytes, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

enum class Outcome { done, failed, taken };

// Creates `path` exclusively and writes the bytes; on any failure the file
// is gone again. A temporary file stays armed for deletion once it is closed.
enum class Kind { final, temporary };
Outcome write_exclusive(const std::wstring& path, Kind kind, const char* bytes, std::size_t size) {
    HANDLE file = INVALID_HANDLE_VALUE;
    {
        const StateLock lock;
        file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            const bool exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                                (error == ERROR_ACCESS_DENIED &&
                                 GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES);
            return exists ? Outcome::taken : Outcome::failed;
        }
        armed_handle = file;
    }
    bool written = write_all(file, bytes, size);
    {
        const StateLock lock;
        if (!written) {
            dispose_on_close(file);
        }
        written = CloseHandle(file) && written;
        armed_handle = INVALID_HANDLE_VALUE;
        if (written && kind == Kind::temporary) {
            path.copy(armed_path, path.size());
            armed_path[path.size()] = L'\0';
        }
    }
    if (!written) {
        DeleteFileW(path.c_str());  // in case the close itself failed
    }
    return written ? Outcome::done : Outcome::failed;
}

enum class Taken { replaceable, refused, free };

// A folder, and a read-only file, are refused; anything else is replaced.
Taken what_is_under(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Taken::free : Taken::refused;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_READONLY)) {
        return Taken::refused;
    }
    return Taken::replaceable;
}

std::wstring temporary_name(const std::wstring& folder) {
    static unsigned long counter = 0;
    return folder + L".s3unpack-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) +
           L".tmp";
}

bool replace(const Placement& placement, const char* bytes, std::size_t size) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring temporary = temporary_name(placement.folder);
        if (temporary.size() >= std::size(armed_path)) {
            return false;
        }
        const Outcome written = write_exclusive(temporary, Kind::temporary, bytes, size);
        if (written == Outcome::taken) {
            continue;
        }
        if (written == Outcome::failed) {
            return false;
        }
        const StateLock lock;
        const bool moved =
            MoveFileExW(temporary.c_str(), placement.path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
        if (!moved) {
            DeleteFileW(temporary.c_str());
        }
        armed_path[0] = L'\0';
        return moved;
    }
    return false;
}

}  // namespace

bool put_output_file(const std::string& name, const char* bytes, std::size_t size) {
    guard_interrupts();
    const std::optional<Placement> placement = place(name);
    if (!placement) {
        return false;
    }
    // The name may come and go between the steps; a second round settles it.
    for (int round = 0; round < 2; ++round) {
        const Outcome created = write_exclusive(placement->path, Kind::final, bytes, size);
        if (created != Outcome::taken) {
            return created == Outcome::done;
        }
        const Taken taken = what_is_under(placement->path);
        if (taken == Taken::refused) {
            return false;
        }
        if (taken == Taken::replaceable) {
            return replace(*placement, bytes, size);
        }
    }
    return false;
}

}  // namespace s3unpack
