// Faults from outside the package: a full disk, names already taken, packages
// that cannot be read, few file handles, and lengths that lie about memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "package_builder.h"
#include "tool_runner.h"

namespace s3unpack::testing {
namespace {

namespace fs = std::filesystem;

std::string element(std::string_view name, std::size_t offset, std::size_t length) {
    return packaged_file(name, std::to_string(offset), std::to_string(length));
}

// A package holding `entries` laid out one after the other.
std::string package_of(const std::vector<FixtureEntry>& entries) {
    std::string manifest = "<Sims3Package>\r\n";
    std::string data;
    for (const FixtureEntry& entry : entries) {
        manifest += element(entry.name, data.size(), entry.bytes.size());
        data += entry.bytes;
    }
    return package_bytes(manifest + "</Sims3Package>\r\n", data);
}

#define SKIP_ON_WINDOWS(why)                          \
    if (target_is_windows()) {                        \
        GTEST_SKIP() << "Linux only: " << (why);      \
    }

TEST(DiskFull, FailedWriteIsReportedAndLeavesNoFile) {
    SKIP_ON_WINDOWS("/dev/full is a Linux device");
    const WorkDir work;
    const std::string big = random_bytes(1 << 16, 7);
    write_file(work.path() / "p.Sims3Pack", package_of({{"full.package", big}, {"next.package", "ok"}}));
    fs::create_symlink("/dev/full", work.path() / "full.package");

    const RunResult run = run_tool(work.path(), {"p.Sims3Pack"});
    EXPECT_EQ(run.exit_status, 0);

    EXPECT_EQ(run.out, "Extracting full.package...FAIL!\nExtracting next.package...success!\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(work.path() / "full.package")));
    EXPECT_EQ(read_file(work.path() / "next.package"), "ok");
}

// The working directory is a 64 KiB file system that fills up half-way.
TEST(DiskFull, FullFileSystemKeepsWhatFitsAndRemovesWhatDidNot) {
    SKIP_ON_WINDOWS("mounts a Linux tmpfs");
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    const WorkDir work;
    const fs::path small = work.path() / "small";
    fs::create_directory(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "this machine does not allow mounting a tmpfs";
    }
    const std::string first = random_bytes(20000, 1), second = random_bytes(200000, 2), third = random_bytes(4000, 3);
    write_file(work.path() / "p.Sims3Pack",
               package_of({{"first.package", first}, {"second.package", second}, {"third.png", third}}));

    const RunResult run = run_tool(small, {"../p.Sims3Pack"});
    EXPECT_EQ(run.exit_status, 0);
    const Files left = read_tree(small);
    umount(small.c_str());

    EXPECT_EQ(run.out,
              "Extracting first.package...success!\nExtracting second.package...FAIL!\n"
              "Extracting third.png...success!\n");
    EXPECT_EQ(left, (Files{{"first.package", first}, {"third.png", third}}));
}

TEST(TakenNames, ExistingDirectoryUnderTheEntryNameIsLeftAlone) {
    const WorkDir work;
    put_files(work.path(), {{"a.package/inner.txt", "mine"}});
    write_file(work.path() / "p.Sims3Pack", package_of({{"a.package", "data"}, {"b.package", "more"}}));

    const RunResult run = run_tool(work.path(), {"p.Sims3Pack"});
    EXPECT_EQ(run.exit_status, 0);

    EXPECT_EQ(run.out, on_target("Extracting a.package...FAIL!\nExtracting b.package...success!\n"));
    EXPECT_EQ(read_file(work.path() / "a.package/inner.txt"), "mine");
    EXPECT_EQ(read_file(work.path() / "b.package"), "more");
}

TEST(UnreadablePackages, AreReportedAndTheRunGoesOn) {
    const WorkDir work;
    fs::create_directory(work.path() / "folder.Sims3Pack");
    fs::create_symlink("nowhere.Sims3Pack", work.path() / "dangling.Sims3Pack");
    write_file(work.path() / "p.Sims3Pack", package_of({{"a.package", "data"}}));

    const RunResult run = run_tool(work.path(), {"folder.Sims3Pack", "dangling.Sims3Pack", "p.Sims3Pack"});

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, on_target("Couldn't stat folder.Sims3Pack\nCouldn't stat dangling.Sims3Pack\n"
                                 "Extracting a.package...success!\n"));
}

TEST(UnreadablePackages, NoReadPermission) {
    SKIP_ON_WINDOWS("Unix permission bits");
    const WorkDir work;
    // Root reads any file, so as root the tool runs as nobody here.
    fs::permissions(work.path(), fs::perms::all);
    write_file(work.path() / "p.Sims3Pack", package_of({{"a.package", "data"}}));
    write_file(work.path() / "q.Sims3Pack", package_of({{"b.package", "more"}}));
    fs::permissions(work.path() / "p.Sims3Pack", fs::perms::none);
    fs::permissions(work.path() / "q.Sims3Pack", fs::perms::all);
    RunOptions options;
    options.unprivileged = true;

    const RunResult run = run_tool(work.path(), {"p.Sims3Pack", "q.Sims3Pack"}, options);
    if (run.exit_status == 127) {
        GTEST_SKIP() << "the user nobody cannot reach the tool at " << tool_path();
    }

    EXPECT_EQ(run.out, "Couldn't stat p.Sims3Pack\nExtracting b.package...success!\n");
    EXPECT_FALSE(fs::exists(work.path() / "a.package"));
}

// With 32 descriptors, of which three are the standard streams, a leak of
// one handle per entry or per package would make later opens fail.
TEST(FileHandles, ThousandsOfEntriesFitALowOpenFileLimit) {
    SKIP_ON_WINDOWS("the limit is set on the Linux child process");
    const WorkDir work;
    std::vector<FixtureEntry> entries;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        const std::string number = std::to_string(i);
        std::string name = "e";
        name.append(number).append(".package");
        expected.append("Extracting ").append(name).append("...success!\n");
        entries.push_back({std::move(name), number});
    }
    write_file(work.path() / "p.Sims3Pack", package_of(entries));
    write_file(work.path() / "q.Sims3Pack", package_of({{"q.package", "q"}}));
    // More packages than descriptors, too, for a handle leaked per package.
    std::vector<std::string> args = {"p.Sims3Pack"};
    std::string all = expected;
    for (int i = 0; i < 40; ++i) {
        args.emplace_back("q.Sims3Pack");
        all += "Extracting q.package...success!\n";
    }
    RunOptions options;
    options.max_open_files = 32;

    const RunResult run = run_tool(work.path(), args, options);

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(run.out == all) << "not every entry was written";
    EXPECT_EQ(read_file(work.path() / "e4999.package"), "4999");
    EXPECT_EQ(read_file(work.path() / "q.package"), "q");
}

// The output file of a large entry is a FIFO that nobody reads yet, so the
// tool blocks on it; by then the entry's name must already be on standard
// output, or a user would watch a silent copy.
TEST(Report, LargeEntryNameShowsBeforeItsCopy) {
    SKIP_ON_WINDOWS("a FIFO in place of the output file is a Linux device");
    const WorkDir work;
    const std::string big = random_bytes(1 << 20, 5);
    write_file(work.path() / "p.Sims3Pack", package_of({{"big.package", big}}));
    const fs::path fifo = work.path() / "big.package";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const RunningTool tool = start_tool(work.path(), {"p.Sims3Pack"});
    const std::string progress = "Extracting big.package...";
    std::string seen;
    pollfd ready{tool.out, POLLIN, 0};
    while (seen.size() < progress.size() && poll(&ready, 1, 10000) > 0) {
        char chunk[256];
        const ssize_t got = read(tool.out, chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        seen.append(chunk, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(seen, progress) << "the progress text was not flushed before the copy";

    // Drain the FIFO so the tool can finish; the open waits for the tool's.
    const int reader = open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    std::string copied;
    char chunk[65536];
    for (ssize_t got; (got = read(reader, chunk, sizeof chunk)) > 0;) {
        copied.append(chunk, static_cast<std::size_t>(got));
    }
    close(reader);
    const RunResult run = finish_tool(tool, seen);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "Extracting big.package...success!\n");
    EXPECT_TRUE(copied == big) << "the FIFO received other bytes than the entry's";
}

#ifndef S3UNPACK_SANITIZED
// A few bytes that claim 2 GB: the tool must not reserve what the file lacks.
TEST(Memory, LyingLengthsCostOnlyWhatTheFileHolds) {
    SKIP_ON_WINDOWS("measures the peak memory of a Linux child");
    const WorkDir work;
    write_file(work.path() / "manifest.Sims3Pack",
               package_header(2'000'000'000) + packaged_file("a.package", "0", "4"));
    write_file(work.path() / "entry.Sims3Pack",
               package_bytes(packaged_file("b.package", "0", "2000000000"), "tiny"));
    const std::vector<std::pair<std::string, std::string>> runs = {
        {"manifest.Sims3Pack", "Extracting a.package...FAIL!\n"},
        {"entry.Sims3Pack", "Extracting b.package...FAIL!\n"},
    };
    for (const auto& [package, report] : runs) {
        const RunResult run = run_tool(work.path(), {package});
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.out, report);
        EXPECT_LT(run.peak_rss_kib, 8 * 1024) << package;
    }
}

// An entry or a manifest that the package really holds, but larger than the
// memory the tool may use: each is refused with its line, and the run goes
// on instead of aborting.
TEST(Memory, MoreThanTheMemoryAtHandIsRefused) {
    SKIP_ON_WINDOWS("limits the address space of a Linux child");
    const WorkDir work;
    const std::string big(96 << 20, 'x');
    write_file(work.path() / "p.Sims3Pack", package_of({{"big.package", big}, {"small.package", "ok"}}));
    write_file(work.path() / "m.Sims3Pack", package_bytes(packaged_file("a.package", "0", "1") + big, "d"));
    RunOptions options;
    options.max_memory = 64ul << 20;

    const RunResult run = run_tool(work.path(), {"p.Sims3Pack", "m.Sims3Pack"}, options);

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out,
              "Extracting big.package...FAIL!\nExtracting small.package...success!\n"
              "m.Sims3Pack: Not a Sims3Pack?\n");
    EXPECT_FALSE(fs::exists(work.path() / "big.package"));
}
#endif

}  // namespace
}  // namespace s3unpack::testing
