// Faults of the file system around the tool: writes that fail half-way and a
// full disk, names already taken (by links, folders, read-only files), and
// packages that cannot be read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "folder_checks.h"
#include "package_builder.h"
#include "process_watch.h"
#include "refusals.h"
#include "rows.h"
#include "skips.h"
#include "tool_runner.h"
#include "tracing.h"
#include "wait_until.h"

namespace s3unpack::testing {
namespace {

namespace fs = std::filesystem;
using s3unpack::testing::operator<<;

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

// Each way the writer stages new bytes (staging_ways), one test a way.
using FailedWritesEachWay = RefusingRows<Way>;

// A write that fails half-way (here at a file-size limit) leaves the folder
// as it was: a new name stays free, an old file keeps its bytes, and no
// temporary file is left, whichever way the new bytes were staged.
// Linux only: sets a file-size limit on the Linux child
TEST_P_ONLY_WHERE(FailedWritesEachWay, KeepTheOldFileAndLeaveNoStray, target_is_linux) {
    const Way& way = GetParam();
    // Large enough to be staged in an unnamed file where that is allowed.
    const std::string big = random_bytes(2 << 20, 1);
    const auto& [work, package, cwd] = RunFolder(
        package_of({{"new.package", big}, {"old.package", big}, {"small.package", "new small"}, {"next.package", "next"}}),
        {{"old.package", "working old bytes"}, {"small.package", "old small"}});

    const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, {.max_file_size = 32 << 10, .refusals = way.refusals});

    EXPECT_EQ(run.exit_status, 0) << "ended by signal " << run.signal;
    EXPECT_EQ(run.out,
              "Extracting new.package...FAIL!\nExtracting old.package...FAIL!\n"
              "Extracting small.package...success!\nExtracting next.package...success!\n");
    EXPECT_EQ(read_tree(cwd), (Files{{"old.package", "working old bytes"},
                                     {"small.package", "new small"},
                                     {"next.package", "next"}}));
}

// A file system that reports a write error only when the file is closed
// (NFS, a full quota) fails the entry as any failed write does: the folder
// keeps what it held and gains no temporary file, whichever way the new
// bytes were staged.
// Linux only: refuses Linux system calls
TEST_P_ONLY_WHERE(FailedWritesEachWay, AnErrorReportedAtCloseKeepsTheFolderAsItWas, target_is_linux) {
    const Way& way = GetParam();
    const std::vector<FixtureEntry> entries = new_and_replacing(random_bytes(2 << 20, 4));
    const std::string report = report_of(entries, "FAIL!");
    const auto& [work, package, cwd] = RunFolder(package_of(entries), replaced_files);

    const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, {.refusals = way.refusals | refuse_output_closes});

    EXPECT_EQ(run.exit_status, 0) << "ended by signal " << run.signal;
    EXPECT_EQ(run.out, report);
    EXPECT_TRUE(same_files(read_tree(cwd), replaced_files));
}

INSTANTIATE_TEST_SUITE_P(Ways, FailedWritesEachWay, ::testing::ValuesIn(staging_ways), NamedByHow());

// A replacement is exchanged with the old file, which is then removed under
// the temporary name. Where that removal fails (EROFS, as a remount
// read-only makes it), the old file is put back: the entry fails and the
// name keeps its old bytes. Where it cannot be put back either, the name
// holds the new bytes and the entry is written; the old bytes stay under
// the temporary name, as a kill at that moment leaves them. The report says
// what the name holds, and the next entry is written. The entry is large,
// so that its name is looked at first and the exchange is the run's first
// renameat2, however the bytes are staged.
// Linux only: injects faults into Linux system calls
RUNS_ONLY_WHERE(FailedWrites, AReplacementWhoseOldFileCannotBeRemovedIsReportedAsTheNameHoldsIt, target_is_linux);
// needs a writer that exchanges files; the portable one renames
TEST_ONLY_WHERE(FailedWrites, AReplacementWhoseOldFileCannotBeRemovedIsReportedAsTheNameHoldsIt, stages_unnamed_files) {
    SKIP_IF(needs(!strace_path().empty(), "strace to fail the removal and the exchange back"));
    struct Row {
        const char* how;
        std::vector<Injected> faults;
        bool written;
    };
    const Row rows[] = {
        {"the old file put back", {{"unlinkat", "EROFS", "1"}}, false},
        {"the old file neither removed nor put back", {{"unlinkat", "EROFS", "1..2"}, {"renameat2", "EROFS", "2"}},
         true},
    };
    const Way ways[] = {staging_ways[0], {"named temporary files", refuse_unnamed_files}};
    const std::string large = random_bytes(std::size_t{1} << 20, 7);
    const WorkDir work;
    write_file(work.path() / "p.Sims3Pack", package_of({{"old.package", large}, {"next.package", "next"}}));
    for (const Row& row : rows) {
        for (const Way& way : rows_to_run(ways)) {
            SCOPED_TRACE(std::string(row.how) + ", " + way.how);
            const fs::path cwd = fresh_folder(work.path() / "cwd", {{"old.package", "old bytes"}});

            const RunResult run =
                run_tool(cwd, {"../p.Sims3Pack"}, {.refusals = way.refusals, .through = failing(row.faults)});

            EXPECT_EQ(run.out, std::string("Extracting old.package...") + (row.written ? "success!" : "FAIL!") +
                                   "\nExtracting next.package...success!\n");
            Files after = read_tree(cwd);
            const std::vector<std::string> temporaries = take_temporaries(after);
            const std::string held = row.written ? large : "old bytes";
            EXPECT_TRUE(same_files(after, {{"old.package", held}, {"next.package", "next"}}));
            if (row.written) {
                ASSERT_EQ(temporaries.size(), 1U);
                EXPECT_EQ(read_file(cwd / temporaries[0]), "old bytes");
            } else {
                EXPECT_TRUE(temporaries.empty()) << ::testing::PrintToString(temporaries);
            }
        }
    }
}

// The working directory is a 64 KiB file system that fills up half-way.
// Linux only: mounts a Linux tmpfs
TEST_ONLY_WHERE(FailedWrites, FullFileSystemKeepsWhatFitsAndTheOldFiles, target_is_linux) {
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

// How the new file takes the name, and how large the entries are.
struct LinkRow {
    const char* how;
    unsigned refusals;
    std::size_t padding;  // added to each entry's bytes
};

constexpr std::size_t large_padding = std::size_t{1} << 20;

using TakenNamesByLinks = RefusingRows<LinkRow>;

// Links under an entry's name are replaced, never written through, however
// the file system lets the new file take the name, for small files and for
// large ones (which are staged differently).
// Linux only: makes Linux symbolic and hard links
TEST_P_ONLY_WHERE(TakenNamesByLinks, LinksAreReplacedNotWrittenThrough, target_is_linux) {
    const LinkRow& row = GetParam();
    const std::string padding(row.padding, '.');
    const auto& [work, package, cwd] = RunFolder(
        package_of({{"b.png", "bee" + padding}, {"c.png", "sea" + padding}, {"d.package", "dee" + padding},
                    {"h.package", "aitch" + padding}, {"old.package", "new" + padding}, {"linked/x.package", "ex"},
                    {"ok.package", "ok"}}),
        {{"old.package", "old"}});
    put_files(work.path(), {{"outside.png", "outside, keep"}, {"shared", "shared old"}, {"outdir/", ""}});
    fs::create_symlink("../outside.png", cwd / "b.png");
    fs::create_symlink("../nowhere.png", cwd / "c.png");
    fs::create_symlink("/dev/full", cwd / "d.package");
    fs::create_hard_link(work.path() / "shared", cwd / "h.package");
    fs::create_directory_symlink("../outdir", cwd / "linked");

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
        {"p.Sims3Pack", read_file(package)}};
    EXPECT_TRUE(same_files(read_tree(work.path()), expected)) << "other bytes than expected";
}

constexpr LinkRow link_rows[] = {
    {"small files: an unnamed file exchanged for the old name", 0u, 0},
    {"large files: an unnamed file exchanged for the old name", 0u, large_padding},
    {"no exchange: renamed over the old name", refuse_rename_flags, 0},
    {"no exchange, large files", refuse_rename_flags, large_padding},
    {"no unnamed files, large files: a named temporary file", refuse_unnamed_files, large_padding},
    {"no links, large files: a named temporary file", refuse_links, large_padding},
    {"none of them", refuse_rename_flags | refuse_unnamed_files | refuse_links, large_padding},
    {"unnamed files that cannot be linked in: copied to a named temporary file", refuse_unnamed_links, 0},
    {"unnamed files that cannot be linked in, large files", refuse_unnamed_links, large_padding},
};

INSTANTIATE_TEST_SUITE_P(Rows, TakenNamesByLinks, ::testing::ValuesIn(link_rows), NamedByHow());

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

using TakenNamesEachWay = RefusingRows<Way>;

// Temporary names already taken, by another program or by an earlier run
// that had the same process id, are left as they are: the tool takes the
// next free name, and each entry is written, however the bytes are staged.
// Linux only: makes files in the Linux child before the tool starts
TEST_P_ONLY_WHERE(TakenNamesEachWay, TemporaryNamesTakenBeforeTheRunAreLeftAlone, target_is_linux) {
    const Way& way = GetParam();
    const std::vector<FixtureEntry> entries = new_and_replacing(random_bytes(2 << 20, 4));
    const std::string theirs = "another program's";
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

// A folder that takes the name of a file being replaced, after the file was
// looked at and while the new bytes are written, is left where it is with
// all it holds: the entry fails, and its temporary name goes, whichever way
// the bytes were staged.
// Linux only: stops a Linux process
TEST_P_ONLY_WHERE(TakenNamesEachWay, AFolderThatTakesTheNameBeforeTheReplacementIsLeftAlone, target_is_linux) {
    SKIP_IF(needs(!strace_path().empty(), "strace to stop the tool at its writes"));
    const Way& way = GetParam();
    const WorkDir work;
    write_package_with_large_entry(work.path() / "p.Sims3Pack", {{"old.package", ""}}, "old.package", held_entry);
    const fs::path cwd = fresh_folder(work.path() / "cwd", {{"old.package", "old"}});
    const fs::path log = work.path() / "writes.log";
    const RunningTool tool =
        start_tool(cwd, {"../p.Sims3Pack"}, {.refusals = way.refusals, .through = stopped_at_each(log, write_calls)});
    const bool stopped = hold_where(
        tool.pid, log, [&](int traced) { return writes_in(traced, cwd); },
        [&] {
            fs::remove(cwd / "old.package");
            put_files(cwd, {{"old.package/", ""}, {"old.package/mine.txt", "mine"}});
        });
    const RunResult run = finish_tool(tool);

    ASSERT_TRUE(stopped) << "the tool never wrote its output file: " << how_it_ended(run);
    EXPECT_EQ(run.out, "Extracting old.package...FAIL!\n");
    EXPECT_EQ(read_tree(cwd), (Files{{"old.package/", ""}, {"old.package/mine.txt", "mine"}}));
}

INSTANTIATE_TEST_SUITE_P(Ways, TakenNamesEachWay, ::testing::ValuesIn(staging_ways), NamedByHow());

class TakenNamesReplacingEachWay
    : public TracedRows<Way, "to stop the tool as it opens the file it stages the bytes in", RefusingRows<Way>> {};

// Another program removes the old file while its replacement's bytes are
// staged: the name has gone free, and the replacement still takes it,
// whole, however the bytes were staged. The replacement is large, so that
// the tool looks at the old file before it stages the bytes; it is stopped
// as it opens the file it stages them in, and the old file is removed then.
// Linux only: stops a Linux process at its system calls
TEST_P_ONLY_WHERE(TakenNamesReplacingEachWay, AFileRemovedBeforeItsReplacementTakesTheNameIsReplacedAllTheSame, target_is_linux) {
    const Way& way = GetParam();
    const std::string big = random_bytes((2 << 20) + 3, 5);
    const RunFolder folder(package_of({{"big.package", big}}), {{"big.package", "old"}});
    const fs::path log = folder.work.path() / "opens.log";

    const RunningTool tool = start_tool(folder.cwd, {"../p.Sims3Pack"},
                                        {.refusals = way.refusals, .through = stopped_at_each(log, "open,openat")});
    bool removed = false;
    const bool held = hold_where(
        tool.pid, log, [&](int traced) { return writes_in(traced, folder.cwd); },
        [&] { removed = fs::remove(folder.cwd / "big.package"); });
    const RunResult run = finish_tool(tool);

    ASSERT_TRUE(held) << "the tool never stopped with the file it stages the bytes in open";
    EXPECT_TRUE(removed);
    EXPECT_EQ(run.out, "Extracting big.package...success!\n");
    EXPECT_TRUE(same_files(read_tree(folder.cwd), {{"big.package", big}}));
}

constexpr Way replacing_ways[] = {
    {"as the platform stages", 0},
    {"without a one-step exchange", refuse_rename_flags},
    {"named temporary files", refuse_unnamed_files},
};

INSTANTIATE_TEST_SUITE_P(Ways, TakenNamesReplacingEachWay, ::testing::ValuesIn(replacing_ways), NamedByHow());

// Which folder is append-only, and how the bytes are staged.
struct AppendOnlyRow {
    const char* how;
    const char* folder;  // the folder marked append-only: "" for the working directory
    unsigned refusals;
};

using TakenNamesAppendOnly = RefusingRows<AppendOnlyRow>;

// In a folder where names may be added but none removed (append-only), a
// taken name keeps its old bytes, small or large. Where the writer can ask
// for the folder's flag (Linux), it gives no temporary name there, since
// none could be removed again: a new name is written where an unnamed file
// can be linked in, and fails where the writer stages under temporary names.
// The portable writer cannot ask: each entry there leaves its temporary
// file, the one that the folder will not let go, and a new name is written
// all the same.
// Linux only: marks a Linux folder append-only
TEST_P_ONLY_WHERE(TakenNamesAppendOnly, AnAppendOnlyFolderKeepsItsFiles, target_is_linux) {
    const AppendOnlyRow& row = GetParam();
    const std::string large = random_bytes(2 << 20, 1);
    struct Entry {
        std::string name;
        std::string bytes;
        bool taken;
    };
    const std::string folder = row.folder;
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
    const WorkDir work;
    const fs::path cwd = fresh_folder(work.path() / "cwd", before);
    write_file(work.path() / "p.Sims3Pack", package_of(packaged));
    const AppendOnlyFolder append_only(cwd / folder);
    SKIP_IF(needs(append_only.marked(), "root on a file system with append-only folders"));

    const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, {.refusals = row.refusals});

    const bool asks = !stages_under_temporary_names;
    const bool named = stages_under_temporary_names || (row.refusals & refuse_unnamed_files) != 0;
    std::string report;
    Files after = before;
    std::vector<std::string> stray_bytes;
    for (const Entry& entry : entries) {
        const bool in_marked =
            folder.empty() ? entry.name.find('/') == std::string::npos : entry.name.starts_with(folder);
        const bool written = !in_marked || (!entry.taken && (!asks || !named));
        report += "Extracting " + entry.name + (written ? "...success!\n" : "...FAIL!\n");
        if (written) {
            after[entry.name] = entry.bytes;
        }
        if (in_marked && !asks) {
            stray_bytes.push_back(entry.bytes);
        }
    }
    EXPECT_EQ(run.out, report);
    Files got = read_tree(cwd);
    const std::vector<std::string> temporaries = take_temporaries(got);
    EXPECT_TRUE(same_files(got, after));
    std::vector<std::string> strays;
    for (const std::string& name : temporaries) {
        strays.push_back(read_file(cwd / name));
    }
    std::sort(strays.begin(), strays.end());
    std::sort(stray_bytes.begin(), stray_bytes.end());
    EXPECT_TRUE(strays == stray_bytes) << temporaries.size() << " temporary files, where " << stray_bytes.size()
                                       << " whole ones could not be removed";
}

constexpr AppendOnlyRow append_only_rows[] = {
    {"working directory, as the platform stages", "", 0},
    {"working directory, named temporary files", "", refuse_unnamed_files},
    {"a folder part, as the platform stages", "sub/", 0},
    {"a folder part, named temporary files", "sub/", refuse_unnamed_files},
};

INSTANTIATE_TEST_SUITE_P(Rows, TakenNamesAppendOnly, ::testing::ValuesIn(append_only_rows), NamedByHow());

// A folder marked append-only while the tool runs: its flag is asked again
// just before each temporary name is given, for the working directory too,
// so a replacement whose bytes were being copied when the flag was set
// fails and leaves no temporary; a new name linked in is still written. The
// portable writer cannot ask, and its temporaries there stay.
// Linux only: marks a Linux folder append-only
TEST_ONLY_WHERE(TakenNames, AFolderMarkedAppendOnlyDuringTheRunGainsNoTemporary, target_is_linux) {
    SKIP_IF(needs(!strace_path().empty(), "strace to stop the tool at its writes"));
    const WorkDir work;
    write_package_with_large_entry(work.path() / "p.Sims3Pack",
                                   {{"first.package", "new first"}, {"big.package", ""}, {"new.package", "new"}},
                                   "big.package", held_entry);
    const Files before = {{"first.package", "old"}, {"big.package", "old"}};
    const fs::path cwd = fresh_folder(work.path() / "cwd", before);
    std::optional<AppendOnlyFolder> append_only;
    const fs::path log = work.path() / "writes.log";
    const RunningTool tool = start_tool(cwd, {"../p.Sims3Pack"}, {.through = stopped_at_each(log, write_calls)});
    // Past the first entry's few bytes, into the large one's copy.
    const bool stopped = hold_where(
        tool.pid, log,
        [&](int traced) { return bytes_written(traced) >= std::uint64_t{1} << 20 && writes_in(traced, cwd); },
        [&] { append_only.emplace(cwd); });
    const RunResult run = finish_tool(tool);

    ASSERT_TRUE(stopped) << "the tool was never into the large entry's copy: " << how_it_ended(run);
    SKIP_IF(needs(append_only->marked(), "root on a file system with append-only folders"));
    Files after = read_tree(cwd);
    const std::vector<std::string> temporaries = take_temporaries(after);
    EXPECT_TRUE(same_files(after, {{"first.package", "new first"}, {"big.package", "old"}, {"new.package", "new"}}));
    if (stages_under_temporary_names) {
        EXPECT_EQ(run.out, "Extracting first.package...success!\nExtracting big.package...FAIL!\n"
                           "Extracting new.package...success!\n");
        EXPECT_EQ(temporaries.size(), 2U) << "the portable writer's temporaries that cannot go";
    } else {
        EXPECT_EQ(run.out, "Extracting first.package...success!\nExtracting big.package...FAIL!\n"
                           "Extracting new.package...success!\n");
        EXPECT_TRUE(temporaries.empty()) << ::testing::PrintToString(temporaries);
    }
}

// A block device reports no size of its own (a loop device, a disk holding
// a package written straight to it): its size is where a seek to its end
// lands, and the package on it is unpacked like any other.
// Linux only: attaches a Linux loop device
TEST_ONLY_WHERE(PackageDevices, ABlockDeviceThatHoldsAPackageIsUnpacked, target_is_linux) {
    const WorkDir work;
    std::string package = package_of({{"a.package", "from the device"}, {"b.png", random_bytes(3000, 4)}});
    package.resize((package.size() + 511) / 512 * 512, '\0');  // whole sectors
    write_file(work.path() / "image", package);
    const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    const int number = control >= 0 ? ioctl(control, LOOP_CTL_GET_FREE) : -1;
    const std::string device = "/dev/loop" + std::to_string(number);
    const int image = open((work.path() / "image").c_str(), O_RDONLY | O_CLOEXEC);
    const int loop = number >= 0 ? open(device.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    const bool attached = loop >= 0 && image >= 0 && ioctl(loop, LOOP_SET_FD, image) == 0;
    SKIP_IF(needs(attached, "root, and loop devices (/dev/loop-control)"));
    const fs::path cwd = fresh_folder(work.path() / "cwd");

    const RunResult run = run_tool(cwd, {device});

    ioctl(loop, LOOP_CLR_FD, 0);
    for (const int fd : {loop, image, control}) {
        close(fd);
    }
    EXPECT_EQ(run.out, "Extracting a.package...success!\nExtracting b.png...success!\n");
    EXPECT_EQ(read_tree(cwd), (Files{{"a.package", "from the device"}, {"b.png", random_bytes(3000, 4)}}));
}

// A character device that reads by position (/dev/null, /dev/zero) is read
// like a file: what it holds is no package.
// Linux only: reads Linux devices
TEST_ONLY_WHERE(PackageDevices, ACharacterDeviceIsReadLikeAFile, target_is_linux) {
    const WorkDir work;

    const RunResult run = run_tool(work.path(), {"/dev/null", "/dev/zero"});

    EXPECT_EQ(run.out, "/dev/null: Not a Sims3Pack?\n/dev/zero: Not a Sims3Pack?\n");
    EXPECT_EQ(read_tree(work.path()), Files{});
}

// A pipe cannot be read by position, so a package named by one (as bash's
// `<(...)` names one) is a package whose size cannot be measured, whatever
// the pipe holds; a pipe that nobody writes to does not hold the run up.
// Linux only: makes Linux FIFOs
TEST_ONLY_WHERE(UnreadablePackages, APipeIsAPackageThatCannotBeMeasured, target_is_linux) {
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

struct ChangeRow {
    const char* how;
    bool cut_short;  // cut short, or else rewritten in place
};

class UnreadablePackagesChanged : public ::testing::TestWithParam<ChangeRow> {};

// A package that another program changes while the tool runs gives what
// is read: cut short, it fails the entries whose bytes it no longer holds;
// rewritten in place, the entries after the change get the new bytes. The
// tool is stopped as its first entry takes its name, and the package is
// changed then.
// Linux only: stops the Linux child at a system call
TEST_P_ONLY_WHERE(UnreadablePackagesChanged, APackageChangedWhileReadGivesWhatWasRead, target_is_linux) {
    SKIP_IF(needs(!strace_path().empty(), "strace to stop the tool while the package changes"));
    const ChangeRow& row = GetParam();
    const std::string manifest =
        manifest_of(packaged_file("first", "0", "100") + packaged_file("second", "4000", "4000"));
    const std::string package = package_bytes(manifest, random_bytes(8000, 3));
    const std::size_t data_start = package.size() - 8000;
    const std::string rewritten = random_bytes(4000, 4);
    const WorkDir work;
    const fs::path cwd = fresh_folder(work.path() / "cwd");
    const fs::path path = work.path() / "p.Sims3Pack";
    write_file(path, package);

    const RunningTool tool =
        start_tool(cwd, {"../p.Sims3Pack"},
                   {.through = signalled_at("linkat,renameat2,rename,renameat", SIGSTOP, Signalled::after_call)});
    int traced = -1;
    const Waited named = wait_for(tool, "the tool stopped with the first entry in place", [&] {
        traced = traced_process(tool.pid);
        return traced > 0 && fs::exists(cwd / "first");
    });
    if (row.cut_short) {
        fs::resize_file(path, data_start + 1000);
    } else {
        std::string changed = package;
        changed.replace(data_start + 4000, 4000, rewritten);
        std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << changed;
    }
    // Let it go on: again as long as it runs, should the stop come after
    // the first SIGCONT, but a few milliseconds apart: each SIGCONT stops
    // a traced process once more to deliver it, and a flood of them
    // keeps it from running at all.
    wait_until(
        last_resort,
        [&] {
            if (traced > 0) {
                kill(traced, SIGCONT);
            }
            return traced <= 0 || !is_running(traced) || !is_running(tool.pid);
        },
        std::chrono::milliseconds(10));
    const RunResult run = finish_tool(tool);

    ASSERT_TRUE(named) << why_not(named, run);
    const Files first = {{"first", package.substr(data_start, 100)}};
    if (row.cut_short) {
        EXPECT_EQ(run.out, "Extracting first...success!\nExtracting second...FAIL!\n");
        EXPECT_TRUE(same_files(read_tree(cwd), first));
    } else {
        EXPECT_EQ(run.out, "Extracting first...success!\nExtracting second...success!\n");
        EXPECT_TRUE(same_files(read_tree(cwd), {{"first", first.at("first")}, {"second", rewritten}}));
    }
}

constexpr ChangeRow change_rows[] = {
    {"cut short", true},
    {"rewritten in place", false},
};

INSTANTIATE_TEST_SUITE_P(Rows, UnreadablePackagesChanged, ::testing::ValuesIn(change_rows), NamedByHow());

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
