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
#include <utility>

#include "package/platform/failure.h"
#include "package/platform/interrupt.h"
#include "package/platform/package_file.h"

namespace s3unpack {

// An owned handle of a file, a folder or the console.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    ~Handle() { reset(); }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    // Closes now: ERROR_SUCCESS, or the error the close reports, such as a
    // write that the file system could not complete.
    DWORD close_checked() { return close(std::exchange(handle_, INVALID_HANDLE_VALUE)); }

private:
    static DWORD close(HANDLE handle) { return CloseHandle(handle) ? ERROR_SUCCESS : GetLastError(); }
    void reset() {
        if (*this) {
            close(std::exchange(handle_, INVALID_HANDLE_VALUE));
        }
    }
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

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

// What the information of an open handle says of its file.
inline FileFacts facts_of(const BY_HANDLE_FILE_INFORMATION& information) {
    const auto joined = [](DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; };
    return {joined(information.nFileSizeHigh, information.nFileSizeLow),
            {information.dwVolumeSerialNumber, joined(information.nFileIndexHigh, information.nFileIndexLow)},
            joined(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime),
            joined(information.ftCreationTime.dwHighDateTime, information.ftCreationTime.dwLowDateTime)};
}

// Why a call failed with `error` (GetLastError), in the terms of an entry's
// failure.
Failure failure_of(DWORD error);

}  // namespace s3unpack
