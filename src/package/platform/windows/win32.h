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
#include "package/platform/package_file.h"

namespace s3unpack {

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

// Which file the information of an open handle describes.
inline FileId file_id_of(const BY_HANDLE_FILE_INFORMATION& information) {
    return {information.dwVolumeSerialNumber,
            (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

// Why a call failed with `error` (GetLastError), in the terms of an entry's
// failure.
Failure failure_of(DWORD error);

}  // namespace s3unpack
