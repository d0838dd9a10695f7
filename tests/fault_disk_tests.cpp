// Faults of the file system around the tool: writes that fail half-way and a
// full disk, names already taken (by links, folders, read-only files), and
// packages that cannot be read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "folder_checks.h"
#include "package_builder.h"
#include "refusals.h"
#include "skips.h"
#include "tool_runner.h"
#include "tracing.h"
#include "wait_until.h"

namespace s3unpack::testing {
namespace {

namespace fs = std::filesystem;

// A folder marked append-only (as by `chattr +a`) while this lives: names may
// be added to it, none removed or renamed. The mark is taken off again so
// that the folder can be removed.
class AppendOnlyFolder {
public:
    explicit AppendOnlyFolder(const fs::path& dir) : descriptor_(open(dir.c_str(), O_RDONLY | O_DIRECTORY)) {
        marked_ = descriptor_ >= 0 && set_flag(true);
    }
    ~AppendOnlyFolder() {
        if (marked_) {
            set_flag(false);
        }
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    AppendOnlyFolder(const AppendOnlyFolder&) = delete;
    AppendOnlyFolder& operator=(const AppendOnlyFolder&) = delete;
    bool marked() const { return marked_; }

private:
    bool set_flag(bool on) const {
        int flags = 0;
        if (ioctl(descriptor_, FS_IOC_GETFLAGS, &flags) != 0) {
            return false;
        }
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        return ioctl(descriptor_, FS_IOC_SETFLAGS, &flags) == 0;
    }

    int descriptor_;
    bool marked_ = false;
};

// A write that fails half-way (here at a file-size limit) leaves the folder
// as it was: a new name stays free, an old file keeps its bytes, and no
// temporary file is left, whichever way the new bytes were staged.
TEST(FailedWrites, KeepTheOldFileAndLeaveNoStray) {
    SKIP_IF(linux_only("sets a file-size limit on the Linux child"));
    for (const Way& way : rows_to_run(staging_ways)) {
        SCOPED_TRACE(way.how);
        const WorkDir work;
        const fs::path cwd = work.path() / "cwd";
        // Large enough to be staged in an unnamed file where that is allowed.
        const std::string big = random_bytes(2 << 20, 1);
        put_files(cwd, {{"old.package", "working old bytes"}, {"small.package", "old small"}});
        write_file(work.path() / "p.Sims3Pack",
                   package_of({{"new.package", big}, {"old.package", big}, {"small.package", "new small"},
                               {"next.package", "next"}}));

        const RunResult run =
            run_tool(cwd, {"../p.Sims3Pack"}, {.max_file_size = 32 << 10, .refusals = way.refusals});

        EXPECT_EQ(run.exit_status, 0) << "ended by signal " << run.signal;
        EXPECT_EQ(run.out,
                  "Extracting new.package...FAIL!\nExtracting old.package...FAIL!\n"
                  "Extracting small.package...success!\nExtracting next.package...success!\n");
        EXPECT_EQ(read_tree(cwd), (Files{{"old.package", "working old bytes"},
                                         {"small.package", "new small"},
                                         {"next.package", "next"}}));
    }
}

// A file system that reports a write error only when the file is closed
// (NFS, a full quota) fails the entry as any failed write does: the folder
// keeps what it held and gains no temporary file, whichever way the new
// bytes were staged.
TEST(FailedWrites, AnErrorReportedAtCloseKeepsTheFolderAsItWas) {
    SKIP_IF(linux_only("refuses Linux system calls"));
    const WorkDir work;
    const std::vector<FixtureEntry> entries = new_and_replacing(random_bytes(2 << 20, 4));
    std::string report;
    for (const FixtureEntry& entry : entries) {
        report += "Extracting " + entry.name + "...FAIL!\n";
    }
    write_file(work.path() / "p.Sims3Pack", package_of(entries));
    for (const Way& way : rows_to_run(staging_ways)) {
        SCOPED_TRACE(way.how);
        const fs::path cwd = fresh_folder(work.path() / "cwd", replaced_files);

        const RunResult run =
            run_tool(cwd, {"../p.Sims3Pack"}, {.refusals = way.refusals | refuse_output_closes});

        EXPECT_EQ(run.exit_status, 0) << "ended by signal " << run.signal;
        EXPECT_EQ(run.out, report);
        EXPECT_TRUE(same_files(read_tree(cwd), replaced_files));
    }
}

// The working directory is a 64 KiB file system that fills up half-way.
TEST(FailedWrites, FullFileSystemKeepsWhatFitsAndTheOldFiles) {
    SKIP_IF(linux_only("mounts a Linux tmpfs"));
    SKIP_IF(needs(geteuid() == 0, "root to mount a small tmpfs"));
    const WorkDir work;
    const fs::path small = fresh_folder(work.path() / "small");
    const bool mounted = mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") == 0;
    SKIP_IF(needs(mounted, "a machine that allows mounting a tmpfs"));
    const std::string first = random_bytes(20000, 1), second = random_bytes(200000, 2), third = random_bytes(4000, 3);
    write_file(small / "old.package", "old bytes that stay");
    write_file(work.path() / "p.Sims3Pack",
               package_of({{"first.package", first}, {"second.package", second}, {"old.package", second},
                           {"third.png", third}}));

    const RunResult run = run_tool(small, {"../p.Sims3Pack"});
    EXPECT_EQ(run.exit_status, 0);
    const Files left = read_tree(small);
    umount(small.c_str());

    EXPECT_EQ(run.out,
              "Extracting first.package...success!\nExtracting second.package...FAIL!\n"
              "Extracting old.package...FAIL!\nExtracting third.png...success!\n");
    EXPECT_EQ(left, (Files{{"first.package", first}, {"old.package", "old bytes that stay"}, {"third.png", third}}));
}

// Links under an entry's name are replaced, never written through, however
// the file system lets the new file take the name, for small files and for
// large ones (which are staged differently).
TEST(TakenNames, LinksAreReplacedNotWrittenThrough) {
    SKIP_IF(linux_only("makes Linux symbolic and hard links"));
    struct Row {
        const char* how;
        unsigned refusals;
        std::size_t padding;  // added to each entry's bytes
    };
    constexpr std::size_t large = std::size_t{1} << 20;
    const Row rows[] = {
        {"small files: an unnamed file exchanged for the old name", 0u, 0},
        {"large files: an unnamed file exchanged for the old name", 0u, large},
        {"no exchange: renamed over the old name", refuse_rename_flags, 0},
        {"no exchange, large files", refuse_rename_flags, large},
        {"no unnamed files, large files: a named temporary file", refuse_unnamed_files, large},
        {"no links, large files: a named temporary file", refuse_links, large},
        {"none of them", refuse_rename_flags | refuse_unnamed_files | refuse_links, large},
        {"unnamed files that cannot be linked in: copied to a named temporary file", refuse_unnamed_links, 0},
        {"unnamed files that cannot be linked in, large files", refuse_unnamed_links, large},
    };
    for (const Row& row : rows_to_run(rows)) {
        SCOPED_TRACE(row.how);
        const WorkDir work;
        const fs::path cwd = work.path() / "cwd";
        put_files(work.path(), {{"outside.png", "outside, keep"}, {"shared", "shared old"}, {"outdir/", ""},
                                {"cwd/old.package", "old"}});
        fs::create_symlink("../outside.png", cwd / "b.png");
        fs::create_symlink("../nowhere.png", cwd / "c.png");
        fs::create_symlink("/dev/full", cwd / "d.package");
        fs::create_hard_link(work.path() / "shared", cwd / "h.package");
        fs::create_directory_symlink("../outdir", cwd / "linked");
        const std::string padding(row.padding, '.');
        write_file(work.path() / "p.Sims3Pack",
                   package_of({{"b.png", "bee" + padding}, {"c.png", "sea" + padding}, {"d.package", "dee" + padding},
                               {"h.package", "aitch" + padding}, {"old.package", "new" + padding},
                               {"linked/x.package", "ex"}, {"ok.package", "ok"}}));

        const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, {.refusals = row.refusals});

        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.out,
                  "Extracting b.png...success!\nExtracting c.png...success!\nExtracting d.package...success!\n"
                  "Extracting h.package...success!\nExtracting old.package...success!\n"
                  "Extracting linked/x.package...FAIL!\nExtracting ok.package...success!\n");
        const Files expected = {
            {"outside.png", "outside, keep"},  {"shared", "shared old"},          {"outdir/", ""},
            {"cwd/", ""},                      {"cwd/b.png", "bee" + padding},     {"cwd/c.png", "sea" + padding},
            {"cwd/d.package", "dee" + padding}, {"cwd/h.package", "aitch" + padding},
            {"cwd/old.package", "new" + padding}, {"cwd/linked", "-> ../outdir"}, {"cwd/ok.package", "ok"},
            {"p.Sims3Pack", read_file(work.path() / "p.Sims3Pack")}};
        EXPECT_TRUE(same_files(read_tree(work.path()), expected)) << "other bytes than expected";
    }
}

TEST(TakenNames, ExistingDirectoryUnderTheEntryNameIsLeftAlone) {
    const WorkDir work;
    put_files(work.path(), {{"a.package/inner.txt", "mine"}});
    write_file(work.path() / "p.Sims3Pack", package_of({{"a.package", "data"}, {"b.package", "more"}}));

    const RunResult run = run_tool(work.path(), {"p.Sims3Pack"});
    EXPECT_EQ(run.exit_status, 0);

    EXPECT_EQ(run.out, on_target("Extracting a.package...FAIL!\nExtracting b.package...success!\n"));
    EXPECT_EQ(read_tree(work.path()), (Files{{"a.package/", ""}, {"a.package/inner.txt", "mine"},
                                             {"b.package", "more"},
                                             {"p.Sims3Pack", read_file(work.path() / "p.Sims3Pack")}}));
}

// Temporary names already taken, by another program or by an earlier run
// that had the same process id, are left as they are: the tool takes the
// next free name, and each entry is written, however the bytes are staged.
TEST(TakenNames, TemporaryNamesTakenBeforeTheRunAreLeftAlone) {
    SKIP_IF(linux_only("makes files in the Linux child before the tool starts"));
    const std::vector<FixtureEntry> entries = new_and_replacing(random_bytes(2 << 20, 4));
    const std::string theirs = "another program's";
    for (const Way& way : rows_to_run(staging_ways)) {
        SCOPED_TRACE(way.how);
        const WorkDir work;
        const fs::path cwd = fresh_folder(work.path() / "cwd", replaced_files);
        write_file(work.path() / "p.Sims3Pack", package_of(entries));
        // The tool's process id is the child's, known only in the child.
        const auto take_names = [&] {
            for (int n = 1; n <= 3; ++n) {
                write_file(".s3unpack-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp", theirs);
            }
        };

        const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, {.refusals = way.refusals, .before_start = take_names});

        EXPECT_EQ(run.out, "Extracting new.package...success!\nExtracting old.package...success!\n"
                           "Extracting new-large.package...success!\nExtracting old-large.package...success!\n");
        Files after = read_tree(cwd);
        const std::vector<std::string> temporaries = take_temporaries(after);
        EXPECT_EQ(temporaries.size(), 3U) << ::testing::PrintToString(temporaries);
        for (const std::string& name : temporaries) {
            EXPECT_EQ(read_file(cwd / name), theirs) << name;
        }
        Files expected;
        for (const FixtureEntry& entry : entries) {
            expected[entry.name] = entry.bytes;
        }
        EXPECT_TRUE(same_files(after, expected));
    }
}

// A folder that takes the name of a file being replaced, after the file was
// looked at and while the new bytes wait under their temporary name to take
// the name, is left where it is with all it holds: the entry fails, and its
// temporary name goes, whichever way the bytes were staged.
TEST(TakenNames, AFolderThatTakesTheNameBeforeTheReplacementIsLeftAlone) {
    SKIP_IF(linux_only("holds the Linux child at a system call"));
    SKIP_IF(needs(!strace_path().empty(), "strace to hold the tool at a rename"));
    const std::string large = random_bytes(2 << 20, 8);  // large enough to be looked at first
    for (const Way& way : rows_to_run(staging_ways)) {
        SCOPED_TRACE(way.how);
        const WorkDir work;
        const fs::path cwd = fresh_folder(work.path() / "cwd", {{"old.package", "old"}});
        write_file(work.path() / "p.Sims3Pack", package_of({{"old.package", large}}));

        const RunningTool tool = start_tool(
            cwd, {"../p.Sims3Pack"},
            {.refusals = way.refusals,
             .through = delayed_at("rename,renameat,renameat2", std::chrono::seconds(1), Hold::before)});
        const bool waiting = wait_until(std::chrono::seconds(20), [&] {
            for (const auto& [name, held] : read_tree(cwd)) {
                if (is_temporary(name) && held.size() == large.size()) {
                    return true;
                }
            }
            return false;
        });
        fs::remove(cwd / "old.package");
        put_files(cwd, {{"old.package/", ""}, {"old.package/mine.txt", "mine"}});
        const RunResult run = finish_tool(tool);

        ASSERT_TRUE(waiting) << "no temporary name ever held the new bytes";
        EXPECT_EQ(run.out, "Extracting old.package...FAIL!\n");
        EXPECT_EQ(read_tree(cwd), (Files{{"old.package/", ""}, {"old.package/mine.txt", "mine"}}));
    }
}

// In a folder where names may be added but none removed (append-only), a
// taken name keeps its old bytes, small or large, and no temporary file is
// left behind, since none could be removed again. A new name is written
// where the writer can link an unnamed file in; where it stages under
// temporary names it fails, for the same reason.
TEST(TakenNames, AnAppendOnlyFolderKeepsItsFilesAndGainsNoTemporary) {
    SKIP_IF(linux_only("marks a Linux folder append-only"));
    SKIP_IF(needs(!stages_under_temporary_names, "a writer that reads a folder's flags; the portable one cannot"));
    struct Row {
        const char* how;
        unsigned refusals;
        bool new_names_written;
    };
    const Row rows[] = {
        {"as the platform stages", 0, true},
        {"named temporary files", refuse_unnamed_files, false},
    };
    const std::string large = random_bytes(2 << 20, 1);
    struct Entry {
        std::string name;
        std::string bytes;
        bool taken;
    };
    for (const std::string folder : {"", "sub/"}) {
        // The other folder of the two is an ordinary one.
        const std::string other = folder.empty() ? "sub/" : "";
        const std::vector<Entry> entries = {
            {folder + "new.package", "new", false},         {folder + "small.package", "new small", true},
            {folder + "large.package", large, true},        {folder + "new-large.package", large, false},
            {other + "small.package", "new elsewhere", true}, {other + "new.package", "new elsewhere", false},
        };
        std::vector<FixtureEntry> packaged;
        Files before = {{"sub/", ""}};
        for (const Entry& entry : entries) {
            packaged.push_back({entry.name, entry.bytes});
            if (entry.taken) {
                before[entry.name] = "old";
            }
        }
        for (const Row& row : rows_to_run(rows)) {
            SCOPED_TRACE(std::string(row.how) + ", append-only: " + (folder.empty() ? "working directory" : folder));
            const WorkDir work;
            const fs::path cwd = fresh_folder(work.path() / "cwd", before);
            write_file(work.path() / "p.Sims3Pack", package_of(packaged));
            const AppendOnlyFolder append_only(cwd / folder);
            SKIP_IF(needs(append_only.marked(), "root on a file system with append-only folders"));

            const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, {.refusals = row.refusals});

            std::string report;
            Files after = before;
            for (const Entry& entry : entries) {
                const bool in_marked =
                    folder.empty() ? entry.name.find('/') == std::string::npos : entry.name.starts_with(folder);
                const bool written = !in_marked || (!entry.taken && row.new_names_written);
                report += "Extracting " + entry.name + (written ? "...success!\n" : "...FAIL!\n");
                if (written) {
                    after[entry.name] = entry.bytes;
                }
            }
            EXPECT_EQ(run.out, report);
            EXPECT_TRUE(same_files(read_tree(cwd), after));
        }
    }
}

// A pipe cannot be read by position, so a package named by one (as bash's
// `<(...)` names one) is a package whose size cannot be measured, whatever
// the pipe holds; a pipe that nobody writes to does not hold the run up.
TEST(UnreadablePackages, APipeIsAPackageThatCannotBeMeasured) {
    SKIP_IF(linux_only("makes Linux FIFOs"));
    const WorkDir work;
    ASSERT_EQ(mkfifo((work.path() / "silent.Sims3Pack").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((work.path() / "fed.Sims3Pack").c_str(), 0600), 0);
    // Opened for both reading and writing, the pipe holds a whole package
    // without waiting for a reader.
    const int fed = open((work.path() / "fed.Sims3Pack").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fed, 0);
    const std::string held = package_of({{"b.package", "in the pipe"}});
    const bool written = write(fed, held.data(), held.size()) == static_cast<ssize_t>(held.size());
    write_file(work.path() / "p.Sims3Pack", package_of({{"a.package", "data"}}));

    const RunResult run = run_tool(work.path(), {"silent.Sims3Pack", "fed.Sims3Pack", "p.Sims3Pack"});
    close(fed);

    ASSERT_TRUE(written);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "Couldn't stat silent.Sims3Pack\nCouldn't stat fed.Sims3Pack\nExtracting a.package...success!\n");
    EXPECT_FALSE(fs::exists(work.path() / "b.package"));
}

// A package cut short while the tool runs, after the bytes of its next
// entries were read ahead with the first, fails the entries whose bytes it
// no longer holds, as it would had nothing been read ahead.
TEST(UnreadablePackages, APackageCutShortWhileReadFailsTheEntriesItLost) {
    SKIP_IF(linux_only("holds the Linux child at a system call"));
    SKIP_IF(needs(!strace_path().empty(), "strace to hold the tool while the package is cut"));
    const std::string manifest =
        manifest_of(packaged_file("first", "0", "100") + packaged_file("second", "4000", "4000"));
    const std::string package = package_bytes(manifest, random_bytes(8000, 3));
    const std::size_t data_start = package.size() - 8000;
    const WorkDir work;
    const fs::path cwd = fresh_folder(work.path() / "cwd");
    const fs::path path = work.path() / "p.Sims3Pack";
    write_file(path, package);

    // Held once the first entry has its name: a link of an unnamed file, or a
    // temporary's rename.
    const RunningTool tool = start_tool(cwd, {"../p.Sims3Pack"},
                                        {.through = delayed_at("linkat,renameat2,rename", std::chrono::seconds(2))});
    const bool named = wait_until(std::chrono::seconds(20), [&] { return fs::exists(cwd / "first"); });
    fs::resize_file(path, data_start + 1000);
    const RunResult run = finish_tool(tool);

    ASSERT_TRUE(named);
    EXPECT_EQ(run.out, "Extracting first...success!\nExtracting second...FAIL!\n");
    EXPECT_TRUE(same_files(read_tree(cwd), {{"first", package.substr(data_start, 100)}}));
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

}  // namespace
}  // namespace s3unpack::testing
