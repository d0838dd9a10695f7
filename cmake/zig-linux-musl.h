// Included before every file of a static Linux build (cmake/zig-linux.cmake).
// The musl C library that Zig 0.11 brings (1.2.4) declares neither renameat2
// nor statx, which later musl releases declare as glibc does; the Linux
// writer calls both. Here they are, as the kernel defines them, through
// syscall(): where a kernel lacks one, it fails with ENOSYS, as the writer
// expects of an old kernel. (The project is C++ alone: this header is too.)
#ifndef S3UNPACK_ZIG_LINUX_MUSL_H
#define S3UNPACK_ZIG_LINUX_MUSL_H

#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#define RENAME_EXCHANGE (1 << 1)

static inline int renameat2(int old_folder, const char* old_name, int new_folder, const char* new_name,
                            unsigned flags) {
    return (int)syscall(SYS_renameat2, old_folder, old_name, new_folder, new_name, flags);
}
#endif

#ifndef STATX_TYPE
#define STATX_ATTR_APPEND 0x20

struct statx_timestamp {
    int64_t tv_sec;
    uint32_t tv_nsec;
    int32_t reserved;
};

struct statx {
    uint32_t stx_mask;
    uint32_t stx_blksize;
    uint64_t stx_attributes;
    uint32_t stx_nlink;
    uint32_t stx_uid;
    uint32_t stx_gid;
    uint16_t stx_mode;
    uint16_t spare0;
    uint64_t stx_ino;
    uint64_t stx_size;
    uint64_t stx_blocks;
    uint64_t stx_attributes_mask;
    struct statx_timestamp stx_atime;
    struct statx_timestamp stx_btime;
    struct statx_timestamp stx_ctime;
    struct statx_timestamp stx_mtime;
    uint32_t stx_rdev_major;
    uint32_t stx_rdev_minor;
    uint32_t stx_dev_major;
    uint32_t stx_dev_minor;
    uint64_t spare2[14];
};
static_assert(sizeof(struct statx) == 256, "struct statx is the kernel's 256 bytes");

static inline int statx(int folder, const char* name, int flags, unsigned mask, struct statx* status) {
    return (int)syscall(SYS_statx, folder, name, flags, mask, status);
}
#endif

#endif
