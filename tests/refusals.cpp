/*
 * Turns a set of refusal bits into a seccomp filter and installs it on the calling process. Each
 * chosen rule becomes a short block of filter instructions that either decides the call or falls
 * through to the next block, and a call that no block decides is allowed. The filter cannot be
 * taken off again and passes to children and executed programs, so it belongs in a child process
 * about to run the tool.
 */
#include "refusals.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // RENAME_EXCHANGE, RENAME_NOREPLACE
#include <vector>

namespace s3unpack::testing {

namespace {

#if defined(__x86_64__)
constexpr bool refusal_arch = true;
constexpr std::uint32_t audit_arch = AUDIT_ARCH_X86_64;
#else
constexpr bool refusal_arch = false;
// Matches no real architecture; it only gives the filter code a value, since install_refusals
// fails before loading a filter here.
constexpr std::uint32_t audit_arch = 0;
#endif

}  // namespace

bool install_refusals(unsigned refusals) {
    // Nothing to refuse succeeds on every architecture and leaves the process unchanged.
    if (refusals == 0) {
        return true;
    }
    constexpr std::uint32_t syscall_number = offsetof(seccomp_data, nr);
    // Arguments are 64-bit slots, while the filter loads 32-bit words, so this is the offset of a
    // slot's first word.
    const auto argument = [](int index) {
        return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + index * sizeof(std::uint64_t));
    };
    // The lowest descriptor free now: the one each of the loader's files
    // and then the package is opened under.
    const int lowest_free = open("/", O_RDONLY | O_CLOEXEC);
    if (lowest_free < 0 || close(lowest_free) != 0) {
        return false;
    }
    struct Rule {
        unsigned refusal;
        long number;
        int flags_argument;  // -1: every call
        std::uint32_t flags;
        int error;
        bool at_least = false;  // refused when the argument is at least `flags`, not when it has one of them
    };
    // A flags rule decides its call either way, so a later rule for the same call is never
    // reached. With 3 as the lowest free descriptor, the last rule refuses closes from 4 up.
    const Rule rules[] = {
        // O_TMPFILE's own bit: the C library's O_TMPFILE holds O_DIRECTORY too,
        // which every folder open has.
        {refuse_unnamed_files, __NR_openat, 2, O_TMPFILE & ~O_DIRECTORY, EOPNOTSUPP},
        {refuse_rename_flags, __NR_renameat2, 4, RENAME_EXCHANGE | RENAME_NOREPLACE, EINVAL},
        {refuse_links, __NR_linkat, -1, 0, EPERM},
        {refuse_unnamed_links, __NR_linkat, 4, AT_SYMLINK_FOLLOW | AT_EMPTY_PATH, ENOENT},
        {refuse_renames, __NR_rename, -1, 0, EACCES},
        {refuse_renames, __NR_renameat, -1, 0, EACCES},
        {refuse_renames, __NR_renameat2, -1, 0, EACCES},
        {refuse_links_not_found, __NR_linkat, -1, 0, ENOENT},
        {refuse_links_no_space, __NR_linkat, -1, 0, ENOSPC},
        {refuse_empty_path_links, __NR_linkat, 4, AT_EMPTY_PATH, ENOENT},
        {refuse_search_only_opens, __NR_openat, 2, O_PATH, EINVAL},
        {refuse_output_closes, __NR_close, 0, static_cast<std::uint32_t>(lowest_free) + 1, EIO, true},
    };
    // System call numbers differ between architectures, so a call made under another one is let
    // through before any number is compared.
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, audit_arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    for (const Rule& rule : rules) {
        if ((refusals & rule.refusal) == 0) {
            continue;
        }
        // The low bits of the result carry the errno value; the call itself is not carried out, so
        // a refused close leaves its descriptor open.
        const auto fail = static_cast<std::uint32_t>(SECCOMP_RET_ERRNO | rule.error);
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, syscall_number));
        if (rule.flags_argument < 0) {
            // Jumps count the instructions to skip: another call skips the one return below, or
            // the four of a flags block.
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(rule.number), 0, 1));
            program.push_back(BPF_STMT(BPF_RET | BPF_K, fail));
        } else {
            // The low word of the argument (little-endian).
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(rule.number), 0, 4));
            program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(rule.flags_argument)));
            // BPF_JSET holds when at least one of the bits is set, BPF_JGE compares as unsigned
            // numbers.
            program.push_back(BPF_JUMP(BPF_JMP | (rule.at_least ? BPF_JGE : BPF_JSET) | BPF_K, rule.flags, 0, 1));
            program.push_back(BPF_STMT(BPF_RET | BPF_K, fail));
            program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        }
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // Without privileges the kernel accepts a filter only after no_new_privs is set, so the order
    // matters.
    return refusal_arch && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

bool refusals_supported() { return refusal_arch; }

}  // namespace s3unpack::testing
