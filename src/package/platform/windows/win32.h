// What the Windows platform's files share: text as the wide Win32 calls and
// the console take it (the tool holds names and report lines as UTF-8),
// whether a handle is a console, the interrupt hold and the name armed for
// removal, and how a Win32 error becomes a Failure.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "package/platform/failure.h"
#include "package/platform/interrupt.h"
#include "package/platform/owned.h"
#include "package/platform/package_file.h"

namespace s3unpack {

// An owned handle of a file, a folder or the console; its close_checked()
// gives ERROR_SUCCESS, or the error of a close that reported one.
struct HandleKind {
    using Native = HANDLE;
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static bool valid(HANDLE handle) { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    static DWORD close(HANDLE handle) { return CloseHandle(handle) ? ERROR_SUCCESS : GetLastError(); }
};
using Handle = Owned<HandleKind>;

// What a conversion does with what is not valid in its source encoding.
enum class Invalid {
    refuse,   // the conversion fails: a name that cannot be written as reported
    replace,  // each such unit shows as the replacement character
};

// `utf8` as UTF-16; nothing when it cannot be converted.
std::optional<std::wstring> to_utf16(std::string_view utf8, Invalid invalid);

// `utf16` as UTF-8, an unpaired surrogate as the replacement character;
// nothing when it cannot be converted.
std::optional<std::string> to_utf8(std::wstring_view utf16);

// True when `handle` is a console (standard output, say, when it is not
// redirected).
bool is_console(HANDLE handle);

// Names the one file to remove if the process is interrupted, by its full
// path, replacing any name armed before; clears it. Called inside a hold.
void arm_removal(const wchar_t* path);
void disarm_removal();

// What an open handle's file is, as the system tells: its attributes and its
// facts; or, in `error`, why it could not be asked.
struct HeldFile {
    DWORD error = ERROR_SUCCESS;
    DWORD attributes = 0;
    FileFacts facts;
};
HeldFile held_file(const Handle& handle);

// An open handle as a file to read by position, as the package is read.
PackageFileHandle package_file_of(Handle handle);

// A HeldFile that says only why it could not be asked.
inline HeldFile not_held(DWORD error) { return {error, 0, {}}; }

// Why a call failed with `error` (GetLastError), in the terms of an entry's
// failure.
Failure failure_of(DWORD error);

}  // namespace s3unpack
