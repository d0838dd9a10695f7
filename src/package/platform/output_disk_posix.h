// The POSIX records and steps that both POSIX staging strategies share
// (staging_linux.cpp, staging_posix.cpp); only the POSIX writer uses them.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "output_disk.h"

namespace s3unpack {

// An owned file descriptor.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now; false when the close reports an error, such as a write
    // that the file system could not complete.
    bool close_checked() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    void reset() {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
    }
    int fd_ = -1;
};

namespace disk {

struct Folder {
    Descriptor descriptor;            // empty for the working directory itself
    std::string leaf;                 // the name's last component
    std::optional<bool> append_only;  // learnt the first time it matters
    int fd() const { return descriptor ? descriptor.get() : AT_FDCWD; }
};

struct StagedFile {
    int folder = AT_FDCWD;
    Descriptor file;        // open until the bytes are complete and the file has a name
    std::string temporary;  // its temporary name; empty while it has none
};

}  // namespace disk

// This process's id, asked of the system once: the tool never forks.
unsigned long process_id();

// True when the folder lets names be added but none be removed or renamed
// (append-only): a temporary name given there could never go again.
bool is_append_only(disk::Folder& folder);

// Creates a fresh temporary name in the folder exclusively, armed for
// removal. Empty when that fails, and in an append-only folder.
disk::StagedHandle create_temporary(disk::Folder& folder);

// Renames `temporary` to `leaf` in `folder` in place of what holds `leaf`.
disk::Commit rename_over(int folder, const char* temporary, const std::string& leaf);

// A step that gives a complete temporary the name `leaf` in place of what
// holds it.
using ReplaceStep = disk::Commit (*)(int folder, const char* temporary, const std::string& leaf);

// Closes the complete staged file and gives its temporary name to `leaf`:
// in place of what holds it when `replacing` (by `replace`), or only while
// it is free otherwise. When done, `staged` is empty.
disk::Commit commit_temporary(disk::StagedHandle& staged, const std::string& leaf, bool replacing,
                              ReplaceStep replace = rename_over);

}  // namespace s3unpack
