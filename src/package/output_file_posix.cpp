// Output files on POSIX systems.
//
// A free name is created with O_EXCL and O_NOFOLLOW, so nothing already
// there is ever opened for writing. For a name already taken, the bytes go
// to an unnamed file (O_TMPFILE) in the same folder; once written, it is
// linked in under a temporary name and exchanged with the old name in one
// step (RENAME_EXCHANGE), and the temporary name, which then holds the old
// file, is removed. The name holds the old file or the whole new one at every
// moment, and exchanging (unlike renaming over the old file) does not make
// ext4 force the new file's blocks out to disk at once. Where the file
// system has no unnamed files, or they cannot be linked in, the new bytes go
// to a temporary name created exclusively instead; where it cannot exchange,
// the temporary name is renamed over the old one. Files below 1 MiB take the
// temporary name at once: for them the unnamed file's extra steps cost more
// than the copy, and only a kill in the instant of the write could leave
// one behind.
//
// SIGINT, SIGTERM and SIGHUP remove the one name that is being written (a
// new file, or the temporary name) and then end the process as the signal's
// default action does. A name is created and armed for removal in one
// section that an interrupt does not enter: a signal that arrives then is
// acted on when the section ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "output_file.h"

namespace s3unpack {

namespace {

// --- Interrupts ------------------------------------------------------------

constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};

// The name to remove if the process is interrupted, valid while armed.
int cleanup_dir = AT_FDCWD;
char cleanup_name[NAME_MAX + 1];
volatile std::sig_atomic_t cleanup_armed = 0;

// Set while a name is created and armed; an interrupt then only records
// itself in pending_signal.
volatile std::sig_atomic_t in_critical_section = 0;
volatile std::sig_atomic_t pending_signal = 0;

// Removes the armed name and ends the process by `signal_number`'s default
// action. Only async-signal-safe calls.
[[noreturn]] void end_by_signal(int signal_number) {
    if (cleanup_armed) {
        unlinkat(cleanup_dir, cleanup_name, 0);
    }
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);  // not reached: the default action of each ends the process
}

void on_interrupt(int signal_number) {
    if (in_critical_section) {
        pending_signal = signal_number;
        return;
    }
    end_by_signal(signal_number);
}

// Installs the interrupt handler once, for the signals that are not ignored
// (a program started in the background may ignore SIGINT, and stays so).
void guard_interrupts() {
    static bool guarded = false;
    if (guarded) {
        return;
    }
    guarded = true;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : interrupt_signals) {
        sigaddset(&action.sa_mask, signal_number);
    }
    for (const int signal_number : interrupt_signals) {
        struct sigaction previous {};
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(signal_number, &action, nullptr);
        }
    }
    // A file-size limit then fails the write (EFBIG), which is reported as a
    // failed entry, instead of killing the tool.
    signal(SIGXFSZ, SIG_IGN);
}

// Holds interrupts off for its lifetime, then acts on one that came.
class CriticalSection {
public:
    CriticalSection() {
        in_critical_section = 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~CriticalSection() {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        in_critical_section = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (pending_signal != 0) {
            end_by_signal(pending_signal);
        }
    }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
};

void arm(int dir, const std::string& name) {
    const std::size_t size = std::min(name.size(), sizeof cleanup_name - 1);
    std::memcpy(cleanup_name, name.data(), size);
    cleanup_name[size] = '\0';
    cleanup_dir = dir;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    cleanup_armed = 1;
}

void disarm() {
    cleanup_armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// --- Files -----------------------------------------------------------------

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

// Where a name goes: the folder, opened without following a link at any
// step, and the last component.
struct Placement {
    Descriptor folder;  // empty for the working directory itself
    std::string leaf;
    int dir() const { return folder ? folder.get() : AT_FDCWD; }
};

std::optional<Placement> place(const std::string& name) {
    Placement placement;
    std::size_t start = 0;
    for (std::size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1) {
        const std::string part = name.substr(start, slash - start);
        if (part.empty() || part == ".") {
            continue;
        }
        Descriptor folder(openat(placement.dir(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder) {
            return std::nullopt;  // missing, not a folder, or a link
        }
        placement.folder = std::move(folder);
    }
    placement.leaf = name.substr(start);
    if (placement.leaf.empty() || placement.leaf == ".") {
        return std::nullopt;
    }
    return placement;
}

bool write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, bytes, std::min<std::size_t>(size, std::size_t{1} << 30));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

enum class Outcome { done, failed, taken };

// Creates `leaf` and writes the bytes, or finds the name taken.
Outcome write_new(int dir, const std::string& leaf, const char* bytes, std::size_t size) {
    Descriptor out;
    {
        const CriticalSection section;
        out = Descriptor(openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!out) {
            return errno == EEXIST ? Outcome::taken : Outcome::failed;
        }
        arm(dir, leaf);
    }
    const bool written = write_all(out.get(), bytes, size) && out.close_checked();
    if (!written) {
        unlinkat(dir, leaf.c_str(), 0);
    }
    disarm();
    return written ? Outcome::done : Outcome::failed;
}

enum class Taken { replaceable, refused, free };

// What is under a taken name: a folder, and a file that may not be written,
// are refused; anything else (a file, a link, a special file) is replaced.
Taken what_is_under(int dir, const std::string& leaf) {
    struct stat status {};
    if (fstatat(dir, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? Taken::free : Taken::refused;
    }
    if (S_ISDIR(status.st_mode)) {
        return Taken::refused;
    }
    if (S_ISREG(status.st_mode) && faccessat(dir, leaf.c_str(), W_OK, AT_EACCESS) != 0) {
        return Taken::refused;
    }
    return Taken::replaceable;
}

// A name for a temporary file that is not in the folder yet; each call
// gives another.
std::string temporary_name() {
    static unsigned long counter = 0;
    static const std::string pid = std::to_string(getpid());
    return ".s3unpack-" + pid + "-" + std::to_string(++counter) + ".tmp";
}

constexpr int temporary_attempts = 100;

// Links the open unnamed `file` into `dir` under a fresh temporary name,
// armed for removal. Nothing when it cannot be linked in at all.
std::optional<std::string> link_temporary(int dir, int file) {
    char own_path[32];
    std::snprintf(own_path, sizeof own_path, "/proc/self/fd/%d", file);
    for (int attempt = 0; attempt < temporary_attempts; ++attempt) {
        const std::string temporary = temporary_name();
        const CriticalSection section;
        // Through /proc for any user; AT_EMPTY_PATH where /proc is missing
        // (it needs a capability that root has).
        if (linkat(AT_FDCWD, own_path, dir, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            (errno != EEXIST && linkat(file, "", dir, temporary.c_str(), AT_EMPTY_PATH) == 0)) {
            arm(dir, temporary);
            return temporary;
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

enum class Written { yes, failed, unsupported };

// Writes the bytes to an unnamed file in `dir` and links it in under a
// temporary name (armed). `unsupported` when the file system offers no
// unnamed file that can be linked in.
Written write_unnamed(int dir, const char* bytes, std::size_t size, std::string& temporary) {
    Descriptor out(openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!out) {
        return Written::unsupported;
    }
    if (!write_all(out.get(), bytes, size)) {
        return Written::failed;  // the unnamed file goes with its descriptor
    }
    std::optional<std::string> linked = link_temporary(dir, out.get());
    if (!linked) {
        return Written::unsupported;
    }
    temporary = std::move(*linked);
    if (!out.close_checked()) {
        unlinkat(dir, temporary.c_str(), 0);
        disarm();
        return Written::failed;
    }
    return Written::yes;
}

// Writes the bytes under a fresh temporary name (armed).
bool write_named(int dir, const char* bytes, std::size_t size, std::string& temporary) {
    for (int attempt = 0; attempt < temporary_attempts; ++attempt) {
        temporary = temporary_name();
        Descriptor out;
        {
            const CriticalSection section;
            out = Descriptor(
                openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (!out && errno == EEXIST) {
                continue;
            }
            if (!out) {
                return false;
            }
            arm(dir, temporary);
        }
        if (write_all(out.get(), bytes, size) && out.close_checked()) {
            return true;
        }
        unlinkat(dir, temporary.c_str(), 0);
        disarm();
        return false;
    }
    return false;
}

// Gives the complete file under the armed `temporary` name the name `leaf`,
// in place of what is there, and removes the temporary name.
bool move_into_place(int dir, const std::string& temporary, const std::string& leaf) {
    if (renameat2(dir, temporary.c_str(), dir, leaf.c_str(), RENAME_EXCHANGE) == 0) {
        // The temporary name now holds what was under the name.
        if (unlinkat(dir, temporary.c_str(), 0) != 0 && errno == EISDIR) {
            // A folder took the name after it was looked at: put it back.
            renameat2(dir, temporary.c_str(), dir, leaf.c_str(), RENAME_EXCHANGE);
            unlinkat(dir, temporary.c_str(), 0);
            return false;
        }
        return true;
    }
    // No exchange on this file system, or the name went free meanwhile: a
    // rename still replaces it in one step (and refuses a folder).
    if ((errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == ENOENT) &&
        renameat(dir, temporary.c_str(), dir, leaf.c_str()) == 0) {
        return true;
    }
    unlinkat(dir, temporary.c_str(), 0);
    return false;
}

// From this size on, a replacement is staged in an unnamed file, so that a
// kill during its long write leaves nothing behind.
constexpr std::size_t unnamed_from = std::size_t{1} << 20;

bool replace(int dir, const std::string& leaf, const char* bytes, std::size_t size) {
    std::string temporary;
    Written written = size >= unnamed_from ? write_unnamed(dir, bytes, size, temporary) : Written::unsupported;
    if (written == Written::unsupported) {
        written = write_named(dir, bytes, size, temporary) ? Written::yes : Written::failed;
    }
    if (written != Written::yes) {
        return false;
    }
    const bool moved = move_into_place(dir, temporary, leaf);
    disarm();
    return moved;
}

}  // namespace

bool put_output_file(const std::string& name, const char* bytes, std::size_t size) {
    guard_interrupts();
    const std::optional<Placement> placement = place(name);
    if (!placement) {
        return false;
    }
    const int dir = placement->dir();
    // The name may come and go between the steps; a second round settles it.
    for (int round = 0; round < 2; ++round) {
        const Outcome created = write_new(dir, placement->leaf, bytes, size);
        if (created != Outcome::taken) {
            return created == Outcome::done;
        }
        const Taken taken = what_is_under(dir, placement->leaf);
        if (taken == Taken::refused) {
            return false;
        }
        if (taken == Taken::replaceable) {
            return replace(dir, placement->leaf, bytes, size);
        }
    }
    return false;
}

}  // namespace s3unpack
