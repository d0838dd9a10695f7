// The platform's writer called directly, with ranges that the scan would
// never hand it (a package that shrank after it was measured), and its
// interrupt cleanup, with a signal raised where no test from outside can
// time one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "package/output_file.h"
#include "package/platform/interrupt.h"
#include "package/platform/package_file.h"
#include "package/platform/posix/posix.h"
#include "child_process.h"
#include "package_builder.h"
#include "refusals.h"
#include "skips.h"
#include "tool_runner.h"

namespace s3unpack::testing {
namespace {

// Whether the child's `status` says that `signal` ended it, and if not, how
// it ended.
::testing::AssertionResult ended_by(int status, int signal) {
    if (WIFSIGNALED(status) && WTERMSIG(status) == signal) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << (WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status))
                                                               : "ended by " + std::to_string(WTERMSIG(status)));
}

namespace fs = std::filesystem;

// Runs the writer in a child process in `cwd`, with `refusals` in force
// there, and tells whether it reported success.
bool put_in_child(const fs::path& cwd, const fs::path& package, const std::string& name, std::uint64_t position,
                  std::uint64_t length, unsigned refusals) {
    const int status = run_in_child(cwd, [&] {
        if (!install_refusals(refusals)) {
            return 126;
        }
        const OpenedFile file = open_package_file(package.c_str());
        OutputRun run;
        const bool put = file.file && put_output_file(name, SourceRange{file.file.get(), position, length, file.identity},
                                                      run).failure == Failure::none;
        return put ? 0 : 1;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "the child could not run the writer";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(OutputFile, ARangePastThePackageEndFailsAndLeavesTheFolderAsItWas) {
    constexpr std::uint64_t mib = 1 << 20;
    const WorkDir work;
    const std::string bytes = random_bytes(3 * mib, 5);
    const fs::path package = work.path() / "p.Sims3Pack";
    write_file(package, bytes);
    // Each range runs 1 MiB or 100 bytes past the package's end: a large one
    // fails after a whole piece of the buffer was written, a small one at
    // its first read.
    struct Case {
        const char* what;
        Files before;
        std::uint64_t position;
        std::uint64_t length;
    };
    const Case cases[] = {
        {"a new name, a large range", {}, mib, 3 * mib},
        {"a new name, a small range", {}, 3 * mib - 100, 200},
        {"replacing a file, a large range", {{"a.package", "old bytes"}}, mib, 3 * mib},
        {"replacing a file, a small range", {{"a.package", "old bytes"}}, 3 * mib - 100, 200},
    };
    for (const Way& way : rows_to_run(staging_ways)) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + way.how);
            const fs::path cwd = fresh_folder(work.path() / "cwd", c.before);

            EXPECT_FALSE(put_in_child(cwd, package, "a.package", c.position, c.length, way.refusals));
            EXPECT_TRUE(read_tree(cwd) == c.before) << "the folder changed";

            // As much of the range as the package holds is written whole.
            const std::uint64_t held = bytes.size() - c.position;
            EXPECT_TRUE(put_in_child(cwd, package, "a.package", c.position, held, way.refusals));
            EXPECT_TRUE(read_tree(cwd) == (Files{{"a.package", bytes.substr(c.position)}}))
                << "not the range's bytes";
        }
    }
}

// A file-size limit stops a write part of the way, with the signal that
// would end the process ignored as the tool ignores it: the entry fails as a
// full disk (the reason a window gives), an entry smaller than the buffer and
// one larger alike, and leaves nothing.
TEST(OutputFile, AFileSizeLimitFailsTheEntryAsADiskFull) {
    constexpr std::uint64_t mib = 1 << 20;
    const WorkDir work;
    const fs::path package = work.path() / "p.Sims3Pack";
    write_file(package, random_bytes(3 * mib, 6));
    for (const std::uint64_t length : {std::uint64_t{4096}, 2 * mib}) {
        SCOPED_TRACE(length);
        const fs::path cwd = fresh_folder(work.path() / "cwd");
        const int status = run_in_child(cwd, [&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1000, 1000};
            const OpenedFile file = open_package_file(package.c_str());
            if (!file.file || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return 126;
            }
            OutputRun run;
            const SourceRange source{file.file.get(), 0, length, file.identity};
            return put_output_file("a.package", source, run).failure == Failure::disk_full ? 0 : 1;
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "not failed as a full disk";
        EXPECT_TRUE(read_tree(cwd).empty()) << "the folder changed";
    }
}

// A signal that lands inside a hold, between creating a name and arming it
// for removal, is acted on when the hold ends: the armed name is removed and
// the process ends by that signal, and nothing after the hold runs.
TEST(InterruptCleanup, ASignalInsideAHoldEndsTheProcessWhenTheHoldEnds) {
    const WorkDir work;
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGXCPU, SIGRTMIN}) {
        SCOPED_TRACE(strsignal(signal_number));
        const fs::path armed = work.path() / "armed.tmp";
        const int status = run_in_child(work.path(), [&] {
            const rlimit no_core{0, 0};  // SIGQUIT and SIGXCPU dump core by default
            setrlimit(RLIMIT_CORE, &no_core);
            install_interrupt_cleanup();
            {
                const InterruptHold hold;
                const int file = open("armed.tmp", O_WRONLY | O_CREAT | O_EXCL, 0666);
                raise(signal_number);
                arm_removal(AT_FDCWD, "armed.tmp");
                if (file < 0 || close(file) != 0) {
                    _exit(126);  // at once: the end of the hold would act on the signal
                }
                write_file("in-hold", "the signal waited for the hold");
            }
            write_file("after-hold", "the process ran on after the hold");
            return 0;
        });

        EXPECT_TRUE(ended_by(status, signal_number));
        EXPECT_FALSE(fs::exists(armed)) << "the armed name was left";
        EXPECT_TRUE(fs::exists(work.path() / "in-hold")) << "the signal did not wait for the hold";
        EXPECT_FALSE(fs::exists(work.path() / "after-hold"));
        fs::remove(armed);
        fs::remove(work.path() / "in-hold");
        fs::remove(work.path() / "after-hold");
    }
}

// Holds are counted: a signal that lands in a hold inside another waits
// past the end of the inner one, for the end of the outer one.
TEST(InterruptCleanup, ASignalInsideNestedHoldsWaitsForTheOuterHoldToEnd) {
    const WorkDir work;
    const int status = run_in_child(work.path(), [&] {
        install_interrupt_cleanup();
        {
            const InterruptHold outer;
            {
                const InterruptHold inner;
                raise(SIGTERM);
            }
            write_file("after-inner", "the signal waited past the inner hold");
        }
        write_file("after-outer", "the process ran on after the outer hold");
        return 0;
    });

    EXPECT_TRUE(ended_by(status, SIGTERM));
    EXPECT_TRUE(fs::exists(work.path() / "after-inner")) << "the end of the inner hold let the signal in";
    EXPECT_FALSE(fs::exists(work.path() / "after-outer"));
}

}  // namespace
}  // namespace s3unpack::testing
