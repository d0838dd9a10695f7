// Reading the package on Windows: an owned HANDLE, ReadFile at an explicit
// offset, and the file's information for its size and identity (held_file,
// which the writer asks of what holds a name too). The path is opened as the
// C runtime's fopen opens it, in the process code page (UTF-8 where the
// program's manifest can ask for it), sharing reading and writing but not
// removal: while the package is open, no name can be moved over it.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "package/platform/package_file.h"
#include "win32.h"

namespace s3unpack {

struct PackageFile {
    Handle handle;
};

ReadBytes read_some_at(PackageFile& file, std::uint64_t position, char* into, std::size_t size) {
    if (position > static_cast<std::uint64_t>(INT64_MAX)) {
        return {0, Failure::package_unread};
    }
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(position);
    where.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD read = 0;
    if (!ReadFile(file.handle.get(), into, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &read,
                  &where)) {
        // Past the end of the file, nothing is read.
        return {0, GetLastError() == ERROR_HANDLE_EOF ? Failure::none : Failure::package_unread};
    }
    return {read, Failure::none};
}

namespace {

// Whether `path` names a folder: a folder cannot be opened as a file, and the
// open says no more than that access was denied.
bool names_folder(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

HeldFile held_file(const Handle& handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle.get(), &information)) {
        return not_held(GetLastError());
    }
    const auto joined = [](DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; };
    return {ERROR_SUCCESS, information.dwFileAttributes,
            {joined(information.nFileSizeHigh, information.nFileSizeLow),
             {information.dwVolumeSerialNumber, joined(information.nFileIndexHigh, information.nFileIndexLow)}}};
}

OpenedFile open_package_file(const char* path) {
    Handle handle(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    const HeldFile file = handle ? held_file(handle) : not_held(GetLastError());
    if (file.error != ERROR_SUCCESS) {
        return {{}, {}, names_folder(path) ? OpenFailure::folder : OpenFailure::unreadable};
    }
    if (file.attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return {{}, {}, OpenFailure::folder};
    }
    PackageIdentity identity{file.facts, std::nullopt};
    // The path's own last part, a link or not.
    const Handle named(CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
    if (named) {
        if (const HeldFile link = held_file(named);
            link.error == ERROR_SUCCESS && (link.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            identity.link = link.facts;
        }
    }
    return {package_file_of(std::move(handle)), identity};
}

void end_record(PackageFile* file) noexcept { delete file; }

PackageFileHandle package_file_of(Handle handle) { return PackageFileHandle(new PackageFile{std::move(handle)}); }

}  // namespace s3unpack
