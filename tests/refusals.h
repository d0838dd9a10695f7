// System calls that a child process finds refused, as on file systems or
// systems that lack them (Linux x86-64 only, through a seccomp filter).
#pragma once

namespace s3unpack::testing {

// A refusal that looks at a call's flags lets the call through when they are
// not set, so it is not combined with another refusal of the same call.
enum Refusal : unsigned {
    refuse_unnamed_files = 1,  // open with O_TMPFILE fails with EOPNOTSUPP
    refuse_rename_flags = 2,   // renameat2 with RENAME_EXCHANGE or RENAME_NOREPLACE fails with EINVAL
    refuse_links = 4,          // linkat fails with EPERM
    // linkat with AT_SYMLINK_FOLLOW or AT_EMPTY_PATH fails with ENOENT, as
    // where /proc is missing and the caller lacks the capability: an unnamed
    // file cannot be linked in, while a named file still can
    refuse_unnamed_links = 16,
    refuse_renames = 32,        // rename, renameat and renameat2 fail with EACCES
    refuse_links_not_found = 1024,  // linkat fails with ENOENT, as where neither way can link an unnamed file
    refuse_links_no_space = 2048,   // linkat fails with ENOSPC, as in a folder that cannot grow
    // linkat with AT_EMPTY_PATH fails with ENOENT, as for a user without
    // CAP_DAC_READ_SEARCH on older kernels: an unnamed file is linked in
    // through /proc instead
    refuse_empty_path_links = 4096,
    // openat with O_PATH fails with EINVAL, as on a system older than its
    // headers: folders are opened for reading instead
    refuse_search_only_opens = 8192,
    // close fails with EIO for every descriptor above the lowest one free at
    // the start (which the loader's files and then the package take): every
    // output file's close, as on a file system that reports a write error
    // only when the file is closed (NFS, a full quota)
    refuse_output_closes = 16384,
};

// A way through the writer, taken by refusing the system calls of the
// others, and how a test's trace names it.
struct Way {
    const char* how;
    unsigned refusals;
};

// How the writer stages new bytes and gives them their name: as the
// platform does, unnamed files linked in through /proc or replacing by a
// rename where no exchange is offered, and under named temporary files
// (unnamed files refused), taking a free name by a link where no exclusive
// rename is offered.
inline constexpr Way staging_ways[] = {
    {"as the platform stages", 0},
    {"unnamed files linked through /proc", refuse_empty_path_links},
    {"unnamed files without a one-step exchange", refuse_rename_flags},
    {"named temporary files", refuse_unnamed_files},
    {"named temporary files without an exclusive rename", refuse_unnamed_files | refuse_rename_flags},
};

// False where refusals cannot be set up (another architecture).
bool refusals_supported();

// Installs a seccomp filter that makes the chosen system calls fail, for the
// rest of this (child) process and what it executes.
bool install_refusals(unsigned refusals);

}  // namespace s3unpack::testing
