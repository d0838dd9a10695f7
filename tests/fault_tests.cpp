// Faults from outside the package: failed writes and a full disk, names
// already taken (by links, folders, read-only files), interrupts, packages
// that cannot be read, few file handles, and lengths that lie about memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "package_builder.h"
#include "process_watch.h"
#include "refusals.h"
#include "terminal_runner.h"
#include "tool_runner.h"

namespace s3unpack::testing {
namespace {

namespace fs = std::filesystem;

// Large enough that writing it takes a while, so a test can catch the tool
// in the middle of it.
constexpr std::size_t large_entry = std::size_t{256} << 20;

// Each file's size, to compare trees that hold large files without
// printing them.
std::map<std::string, std::size_t> sizes(const Files& files) {
    std::map<std::string, std::size_t> sized;
    for (const auto& [name, bytes] : files) {
        sized[name] = bytes.size();
    }
    return sized;
}

// Whether `got` holds exactly the files of `wanted`; when not, the sizes of
// both, so that large files are not printed whole.
::testing::AssertionResult same_files(const Files& got, const Files& wanted) {
    if (got == wanted) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "files of sizes " << ::testing::PrintToString(sizes(got)) << " where "
                                         << ::testing::PrintToString(sizes(wanted)) << " were expected";
}

#define SKIP_ON_WINDOWS(why)                          \
    if (target_is_windows()) {                        \
        GTEST_SKIP() << "Linux only: " << (why);      \
    }

#ifdef S3UNPACK_PORTABLE
constexpr bool stages_under_temporary_names = true;  // no unnamed files in the portable writer
#else
constexpr bool stages_under_temporary_names = false;
#endif

// True when the row's refusals can be set up here; says so when they cannot.
bool can_refuse(unsigned refusals) {
    if (refusals != 0 && !refusals_supported()) {
        std::cerr << "row skipped: system calls cannot be refused on this architecture\n";
        return false;
    }
    return true;
}

// Whether `name` is one of the tool's temporary files.
bool is_temporary(const std::string& name) { return name.starts_with(".s3unpack-") && name.ends_with(".tmp"); }

// The temporary files in a folder's listing, taken out of it.
std::vector<std::string> take_temporaries(Files& files) {
    std::vector<std::string> taken;
    for (auto it = files.begin(); it != files.end();) {
        if (is_temporary(it->first)) {
            taken.push_back(it->first);
            it = files.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

// What is wrong with a folder after a kill or an interrupt in the middle of a
// run; empty when nothing is. Every name holds its bytes in `before` or all
// of its bytes in `complete` (a new name may also be absent), no name of
// `before` is missing, and of the temporary files at most `temporaries`
// stay, each holding bytes that `stray_allowed` accepts.
std::string folder_faults(const Files& after, const Files& before, const Files& complete, std::size_t temporaries,
                          const std::function<bool(const std::string&)>& stray_allowed) {
    std::string found;
    std::size_t strays = 0;
    for (const auto& [name, bytes] : after) {
        if (is_temporary(name)) {
            ++strays;
            if (!stray_allowed(bytes)) {
                found += name + " holds " + std::to_string(bytes.size()) + " bytes that no stray may hold; ";
            }
            continue;
        }
        const auto old = before.find(name);
        const auto whole = complete.find(name);
        if ((old == before.end() || bytes != old->second) && (whole == complete.end() || bytes != whole->second)) {
            found += name + " holds " + std::to_string(bytes.size()) + " bytes, neither its old nor all its new; ";
        }
    }
    if (strays > temporaries) {
        found += std::to_string(strays) + " temporary files; ";
    }
    for (const auto& old : before) {
        if (!after.contains(old.first)) {
            found += old.first + " went missing; ";
        }
    }
    return found;
}

// A write that fails half-way (here at a file-size limit) leaves the folder
// as it was: a new name stays free, an old file keeps its bytes, and no
// temporary file is left, whichever way the new bytes were staged.
TEST(FailedWrites, KeepTheOldFileAndLeaveNoStray) {
    SKIP_ON_WINDOWS("sets a file-size limit on the Linux child");
    struct Row {
        const char* how;
        unsigned refusals;
    };
    for (const Row row : {Row{"unnamed temporary file", 0u}, Row{"named temporary file", refuse_unnamed_files}}) {
        SCOPED_TRACE(row.how);
        if (!can_refuse(row.refusals)) {
            continue;
        }
        const WorkDir work;
        const fs::path cwd = work.path() / "cwd";
        // Large enough to be staged in an unnamed file where that is allowed.
        const std::string big = random_bytes(2 << 20, 1);
        put_files(cwd, {{"old.package", "working old bytes"}, {"small.package", "old small"}});
        write_file(work.path() / "p.Sims3Pack",
                   package_of({{"new.package", big}, {"old.package", big}, {"small.package", "new small"},
                               {"next.package", "next"}}));
        RunOptions options;
        options.max_file_size = 32 << 10;
        options.refusals = row.refusals;

        const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, options);

        EXPECT_EQ(run.exit_status, 0) << "ended by signal " << run.signal;
        EXPECT_EQ(run.out,
                  "Extracting new.package...FAIL!\nExtracting old.package...FAIL!\n"
                  "Extracting small.package...success!\nExtracting next.package...success!\n");
        EXPECT_EQ(read_tree(cwd), (Files{{"old.package", "working old bytes"},
                                         {"small.package", "new small"},
                                         {"next.package", "next"}}));
    }
}

// The working directory is a 64 KiB file system that fills up half-way.
TEST(FailedWrites, FullFileSystemKeepsWhatFitsAndTheOldFiles) {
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

// The bytes are all staged, and then the staged file cannot take the name
// (renames refused, as by a file system that does not allow them here): a
// replacement fails with the old file kept and its temporary name gone,
// small (staged under a temporary name) and large (an unnamed file named
// for the exchange) alike. A new name that is linked in needs no rename.
TEST(FailedWrites, AStagedFileThatCannotTakeTheNameLeavesNoStray) {
    SKIP_ON_WINDOWS("refuses Linux system calls");
    struct Row {
        const char* how;
        unsigned refusals;
        bool new_names_written;  // a new name is taken with a link
    };
    const Row rows[] = {
        {"as the platform stages", refuse_renames, true},
        {"named temporary files", refuse_renames | refuse_unnamed_files, stages_under_temporary_names},
    };
    const std::string big = random_bytes((1 << 20) + 3, 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        if (!can_refuse(row.refusals)) {
            continue;
        }
        const WorkDir work;
        const fs::path cwd = work.path() / "cwd";
        const Files before = {{"small.package", "old small"}, {"big.package", "old big"}};
        put_files(cwd, before);
        write_file(work.path() / "p.Sims3Pack",
                   package_of({{"small.package", "new small"}, {"big.package", big}, {"new.package", "new"},
                               {"new_big.package", big}}));
        RunOptions options;
        options.refusals = row.refusals;

        const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, options);

        EXPECT_EQ(run.exit_status, 0) << "ended by signal " << run.signal;
        const std::string new_result = row.new_names_written ? "success!\n" : "FAIL!\n";
        EXPECT_EQ(run.out, "Extracting small.package...FAIL!\nExtracting big.package...FAIL!\n"
                           "Extracting new.package..." + new_result + "Extracting new_big.package..." + new_result);
        Files expected = before;
        if (row.new_names_written) {
            expected["new.package"] = "new";
            expected["new_big.package"] = big;
        }
        const Files after = read_tree(cwd);
        EXPECT_TRUE(same_files(after, expected)) << "other bytes than expected";
    }
}

// Links under an entry's name are replaced, never written through, however
// the file system lets the new file take the name, for small files and for
// large ones (which are staged differently).
TEST(TakenNames, LinksAreReplacedNotWrittenThrough) {
    SKIP_ON_WINDOWS("makes Linux symbolic and hard links");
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
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        if (!can_refuse(row.refusals)) {
            continue;
        }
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
        RunOptions options;
        options.refusals = row.refusals;

        const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, options);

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
        const Files tree = read_tree(work.path());
        EXPECT_TRUE(same_files(tree, expected)) << "other bytes than expected";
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

// A file that the user may not write stays as it is, as a file that cannot
// be opened for writing always did.
TEST(TakenNames, ReadOnlyFileIsRefused) {
    SKIP_ON_WINDOWS("Unix permission bits");
    const WorkDir work;
    // Root writes any file, so as root the tool runs as nobody here.
    fs::permissions(work.path(), fs::perms::all);
    write_file(work.path() / "p.Sims3Pack", package_of({{"ro.package", "new"}, {"rw.package", "new"}}));
    write_file(work.path() / "ro.package", "read-only");
    write_file(work.path() / "rw.package", "writable");
    fs::permissions(work.path() / "ro.package", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(work.path() / "rw.package", fs::perms::all);
    RunOptions options;
    options.unprivileged = true;

    const RunResult run = run_tool(work.path(), {"p.Sims3Pack"}, options);
    if (run.exit_status == 127) {
        GTEST_SKIP() << "the user nobody cannot reach the tool at " << tool_path();
    }

    EXPECT_EQ(run.out, "Extracting ro.package...FAIL!\nExtracting rw.package...success!\n");
    EXPECT_EQ(read_file(work.path() / "ro.package"), "read-only");
    EXPECT_EQ(read_file(work.path() / "rw.package"), "new");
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

// Every way through the writer gives back its descriptors, on success and
// on failure: more entries than descriptors, each kind many times over, in a
// subfolder, over old files and links, large and small, and failing after
// the folder was opened or the bytes were partly staged (at a file-size
// limit). All entries take their bytes from the same two ranges.
TEST(FileHandles, EveryKindOfEntryGivesBackItsDescriptors) {
    SKIP_ON_WINDOWS("the limits are set on the Linux child process");
    constexpr std::size_t mib = std::size_t{1} << 20;
    const std::string small = "small bytes";
    const std::string big = random_bytes(2 * mib, 3);
    struct Row {
        const char* how;
        unsigned refusals;
    };
    for (const Row row : {Row{"as the platform stages", 0u}, Row{"named temporary files", refuse_unnamed_files}}) {
        SCOPED_TRACE(row.how);
        if (!can_refuse(row.refusals)) {
            continue;
        }
        const WorkDir work;
        const fs::path cwd = work.path() / "cwd";
        put_files(work.path(), {{"outside.png", "outside"}, {"cwd/sub/", ""}});
        std::string elements, report;
        Files expected = {{"sub/", ""}};
        const auto entry = [&](const std::string& name, bool big_range, std::size_t length, bool written) {
            elements += packaged_file(name, big_range ? std::to_string(small.size()) : "0", std::to_string(length));
            report += "Extracting " + name + (written ? "...success!\n" : "...FAIL!\n");
            if (written) {
                expected[name] = big_range ? big.substr(0, length) : small;
            }
        };
        for (int i = 0; i < 40; ++i) {
            const std::string n = std::to_string(i);
            put_files(cwd, {{"old" + n, "old"}, {"big" + n, "old"}, {"sub/dir" + n + "/", ""}});
            expected["sub/dir" + n + "/"] = "";
            fs::create_symlink("../outside.png", cwd / ("link" + n));
            entry("sub/new" + n, false, small.size(), true);
            entry("old" + n, false, small.size(), true);
            entry("link" + n, false, small.size(), true);
            entry("big" + n, true, mib + 1, true);
            entry("sub/dir" + n, false, small.size(), false);             // a folder holds the name
            entry("sub/missing/x" + n, false, small.size(), false);       // a missing folder part
            entry("too_big" + n, true, big.size(), false);                // past the file-size limit
            entry("old" + n, true, big.size(), false);                    // the same, replacing
            expected["old" + n] = small;
        }
        expected["outside.png"] = "outside";
        write_file(work.path() / "p.Sims3Pack", package_bytes(manifest_of(elements), small + big));
        RunOptions options;
        options.max_open_files = 24;
        options.max_file_size = mib + mib / 2;
        options.refusals = row.refusals;

        const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, options);

        EXPECT_EQ(run.exit_status, 0) << "ended by signal " << run.signal;
        EXPECT_TRUE(run.out == report) << "not every entry as expected:\n" << run.out;
        Files after = read_tree(cwd);
        after["outside.png"] = read_file(work.path() / "outside.png");
        EXPECT_TRUE(same_files(after, expected)) << "other bytes than expected";
    }
}

// Started with standard input closed, the tool opens the package as
// descriptor 0; with standard output closed, its report goes nowhere, and
// the first file it opens takes descriptor 1. Either way every entry is
// written, large and small, new and replacing.
TEST(StandardStreams, ClosedOnesDoNotStopTheRun) {
    SKIP_ON_WINDOWS("closes the Linux child's standard streams");
    struct Row {
        const char* how;
        bool close_input;
        bool close_output;
    };
    const Row rows[] = {
        {"standard input closed", true, false},
        {"standard output closed", false, true},
        {"both closed", true, true},
    };
    const std::string big = random_bytes((3 << 20) + 5, 4);
    const std::string small = random_bytes(5000, 5);
    const std::vector<FixtureEntry> entries = {
        {"big.package", big}, {"small.png", small}, {"old.package", small}, {"old_big.package", big}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        const WorkDir work;
        const fs::path cwd = work.path() / "cwd";
        put_files(cwd, {{"old.package", "old"}, {"old_big.package", "old"}});
        write_file(work.path() / "p.Sims3Pack", package_of(entries));
        write_file(work.path() / "q.Sims3Pack", package_of({{"q.package", "q"}}));
        RunOptions options;
        options.close_input = row.close_input;
        options.close_output = row.close_output;

        const RunResult run = run_tool(cwd, {"../p.Sims3Pack", "../q.Sims3Pack"}, options);

        EXPECT_EQ(run.exit_status, 0) << "ended by signal " << run.signal;
        std::string report;
        Files expected = {{"q.package", "q"}};
        for (const FixtureEntry& entry : entries) {
            report += "Extracting " + entry.name + "...success!\n";
            expected[entry.name] = entry.bytes;
        }
        EXPECT_EQ(run.out, row.close_output ? "" : report + "Extracting q.package...success!\n");
        const Files after = read_tree(cwd);
        EXPECT_TRUE(same_files(after, expected)) << "other bytes than the entries'";
    }
}

// While a large entry is copied, its name is already on standard output:
// the tool is stopped while it holds its output file open, and the report
// read so far must hold the progress text.
TEST(Report, LargeEntryNameShowsBeforeItsCopy) {
    SKIP_ON_WINDOWS("stops a Linux process while it writes");
    const WorkDir work;
    const fs::path cwd = work.path() / "cwd";
    fs::create_directory(cwd);
    write_file(work.path() / "p.Sims3Pack", package_of({{"big.package", std::string(large_entry, 'b')}}));

    const RunningTool tool = start_tool(cwd, {"../p.Sims3Pack"});
    const bool stopped = stop_while_writing(tool.pid, cwd);
    const std::string seen = read_available(tool);
    kill(tool.pid, SIGCONT);
    const RunResult run = finish_tool(tool, seen);

    ASSERT_TRUE(stopped) << "the copy ended before the tool could be stopped in it";
    EXPECT_EQ(seen, "Extracting big.package...") << "the progress text was not flushed before the copy";
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "Extracting big.package...success!\n");
    EXPECT_EQ(fs::file_size(cwd / "big.package"), large_entry);
}

// A reader that quits early (`| head -c 100`, or q in a pager) must not
// stop the unpacking: every entry is still written whole, and the exit
// status is 0. The pipe closes while the tool is still early in the package.
TEST(Report, AClosedReportPipeDoesNotStopTheRun) {
    const WorkDir work;
    const fs::path cwd = work.path() / "cwd";
    fs::create_directory(cwd);
    std::vector<FixtureEntry> entries;
    Files expected;
    for (int i = 0; i < 2000; ++i) {
        FixtureEntry entry{std::string("e").append(std::to_string(i)).append(".package"),
                           random_bytes(100 + i % 7, i)};
        expected[entry.name] = entry.bytes;
        entries.push_back(std::move(entry));
    }
    write_file(work.path() / "p.Sims3Pack", package_of(entries));
    RunOptions options;
    options.close_report_after = 100;

    const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, options);

    EXPECT_EQ(run.exit_status, 0) << "ended by signal " << run.signal;
    std::string first_lines;
    for (int i = 0; i < 4; ++i) {
        first_lines.append("Extracting e").append(std::to_string(i)).append(".package...success!\n");
    }
    EXPECT_EQ(run.out, on_target(first_lines).substr(0, 100));
    const Files written = read_tree(cwd);
    EXPECT_EQ(written.size(), expected.size()) << "not every entry was written";
    EXPECT_TRUE(written == expected) << "other bytes than the entries'";
}

// An interrupt or a kill while a large entry is written leaves each name
// with its old bytes, or a new name free; then the tool ends by that signal.
// An interrupt leaves no temporary file either. A kill cannot be caught, so
// where the bytes were staged under a temporary name, that name may stay
// (and only that); an unnamed file goes with the process. The signal is
// sent while the tool is stopped with its output file open, so it always
// lands during the write.
TEST(Interrupts, WhileWritingLeaveTheFolderAsItWas) {
    SKIP_ON_WINDOWS("sends POSIX signals");
    struct Row {
        int signal;
        bool replacing;
        unsigned refusals;
        const char* how;
    };
    const Row rows[] = {
        {SIGINT, false, 0, "new name"},
        {SIGTERM, false, 0, "new name"},
        {SIGHUP, false, 0, "new name"},
        {SIGQUIT, false, 0, "new name"},
        {SIGINT, true, 0, "replacing through an unnamed file"},
        {SIGTERM, true, refuse_unnamed_files, "replacing through a named temporary file"},
        {SIGQUIT, true, refuse_unnamed_files, "replacing through a named temporary file"},
        {SIGKILL, false, 0, "new name"},
        {SIGKILL, true, 0, "replacing through an unnamed file"},
        {SIGKILL, true, refuse_unnamed_files, "replacing through a named temporary file"},
    };
    const WorkDir work;
    const fs::path package = work.path() / "p.Sims3Pack";
    write_file(package, package_of({{"big.package", std::string(large_entry, 'b')}, {"after.package", "after"}}));
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(strsignal(row.signal)) + ", " + row.how);
        if (!can_refuse(row.refusals)) {
            continue;
        }
        const fs::path cwd = work.path() / "cwd";
        fs::remove_all(cwd);
        fs::create_directory(cwd);
        const Files before = row.replacing ? Files{{"big.package", "old working bytes"}} : Files{};
        put_files(cwd, before);
        RunOptions options;
        options.refusals = row.refusals;

        const RunningTool tool = start_tool(cwd, {"../p.Sims3Pack"}, options);
        const bool stopped = stop_while_writing(tool.pid, cwd);
        kill(tool.pid, row.signal);
        kill(tool.pid, SIGCONT);
        const RunResult run = finish_tool(tool);

        ASSERT_TRUE(stopped) << "the copy ended before the tool could be stopped in it";
        EXPECT_EQ(run.signal, row.signal) << "exit status " << run.exit_status;
        EXPECT_EQ(run.out, "Extracting big.package...");
        Files after = read_tree(cwd);
        const std::vector<std::string> temporaries = take_temporaries(after);
        const bool named = stages_under_temporary_names || (row.refusals & refuse_unnamed_files) != 0;
        EXPECT_LE(temporaries.size(), row.signal == SIGKILL && named ? 1u : 0u)
            << ::testing::PrintToString(temporaries);
        EXPECT_TRUE(same_files(after, before)) << "other bytes than before the run";
    }
}

// Many small entries, each with bytes of its own, and an older version of
// each with other bytes, for a folder that already holds them.
struct SmallEntries {
    std::vector<FixtureEntry> entries;
    Files new_files;
    Files old_files;
};

SmallEntries small_entries(int count) {
    SmallEntries small;
    for (int i = 0; i < count; ++i) {
        FixtureEntry entry{std::string("e").append(std::to_string(i)).append(".package"),
                           random_bytes(4096, static_cast<std::uint64_t>(i))};
        small.new_files[entry.name] = entry.bytes;
        small.old_files[entry.name] = random_bytes(4096, static_cast<std::uint64_t>(count + i));
        small.entries.push_back(std::move(entry));
    }
    return small;
}

// What the README allows a kill to leave beside the real names. On Linux
// every entry is staged in an unnamed file, so only a replacement leaves a
// temporary name: between its link and its exchange with the old file it
// holds the complete new bytes, between the exchange and its removal the
// complete old ones. Elsewhere the temporary file of the entry being
// written may stay, empty, partial or complete.
bool allowed_stray(const std::string& bytes, const SmallEntries& small, bool replacing) {
    for (const FixtureEntry& entry : small.entries) {
        if (stages_under_temporary_names ? entry.bytes.starts_with(bytes)
                                         : replacing && (bytes == entry.bytes || bytes == small.old_files.at(entry.name))) {
            return true;
        }
    }
    return false;
}

// A kill at any moment of a run of many small entries, new names or
// replacements: the tool is killed at moments spread over the time that a
// whole run takes, and every file in the folder is read afterwards. Each
// name holds its old bytes, all of its new bytes or, if new, nothing; at
// most one other file stays, a temporary file that the README allows.
TEST(Kills, AtMomentsAcrossManySmallEntriesLeaveOnlyWholeFiles) {
    SKIP_ON_WINDOWS("sends SIGKILL to a Linux process");
    constexpr int count = 2000;
    constexpr int rounds = 16;
    const WorkDir work;
    const SmallEntries small = small_entries(count);
    write_file(work.path() / "p.Sims3Pack", package_of(small.entries));
    const fs::path cwd = work.path() / "cwd";
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing" : "new names");
        const Files before = replacing ? small.old_files : Files{};
        const auto fresh_folder = [&] {
            fs::remove_all(cwd);
            fs::create_directory(cwd);
            put_files(cwd, before);
        };
        fresh_folder();
        const auto started = std::chrono::steady_clock::now();
        run_tool(cwd, {"../p.Sims3Pack"});
        const auto whole_run = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(read_tree(cwd) == small.new_files) << "a whole run did not write every entry";

        int killed_mid_run = 0;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            fresh_folder();
            const RunningTool tool = start_tool(cwd, {"../p.Sims3Pack"});
            std::this_thread::sleep_for(whole_run * (round + 1) / (rounds + 1));
            kill(tool.pid, SIGKILL);
            finish_tool(tool);

            const Files after = read_tree(cwd);
            EXPECT_EQ(folder_faults(after, before, small.new_files, 1,
                                    [&](const std::string& bytes) { return allowed_stray(bytes, small, replacing); }),
                      "");
            int written = 0;
            for (const auto& [name, bytes] : small.new_files) {
                const auto found = after.find(name);
                written += found != after.end() && found->second == bytes ? 1 : 0;
            }
            killed_mid_run += written > 0 && written < count ? 1 : 0;
        }
        EXPECT_GE(killed_mid_run, rounds / 2) << "too few kills landed in the middle of the run";
    }
}

// An error of one entry's link (here the folder cannot grow: ENOSPC) fails
// those entries and leaves nothing of them, and the bytes of later entries
// are still staged unnamed: a kill during a later large entry leaves
// nothing either. Links that cannot be made at all (ENOENT, EPERM: no way
// to link an unnamed file in) make the entries go through temporary names,
// and they succeed.
TEST(LinkErrors, FailOnlyTheirEntryOrSwitchToTemporaryNames) {
    SKIP_ON_WINDOWS("refuses Linux system calls");
    if (stages_under_temporary_names) {
        GTEST_SKIP() << "the portable writer stages no unnamed files";
    }
    struct Row {
        const char* how;
        unsigned refusals;
        bool succeeds;
    };
    const Row rows[] = {
        {"no space for a link", refuse_links_no_space, false},
        {"links not found", refuse_links_not_found, true},
        {"links not permitted", refuse_links, true},
    };
    const WorkDir work;
    const std::string big(large_entry, 'b');
    const Files before = {{"old1.package", "old one"}, {"old2.package", "old two"}};
    const std::vector<FixtureEntry> entries = {{"new1.package", "new one"}, {"old1.package", "new old one"},
                                               {"new2.package", "new two"}, {"old2.package", "new old two"},
                                               {"big.package", big}};
    write_file(work.path() / "p.Sims3Pack", package_of(entries));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        if (!can_refuse(row.refusals)) {
            continue;
        }
        const fs::path cwd = work.path() / "cwd";
        fs::remove_all(cwd);
        fs::create_directory(cwd);
        put_files(cwd, before);
        RunOptions options;
        options.refusals = row.refusals;

        if (row.succeeds) {
            const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, options);
            EXPECT_EQ(run.out,
                      "Extracting new1.package...success!\nExtracting old1.package...success!\n"
                      "Extracting new2.package...success!\nExtracting old2.package...success!\n"
                      "Extracting big.package...success!\n");
            Files expected;
            for (const FixtureEntry& entry : entries) {
                expected[entry.name] = entry.bytes;
            }
            const Files after = read_tree(cwd);
            EXPECT_TRUE(same_files(after, expected)) << "other bytes than the entries'";
            continue;
        }
        // The report is flushed before the large entry's copy.
        const RunningTool tool = start_tool(cwd, {"../p.Sims3Pack"}, options);
        std::string seen;
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             !seen.ends_with("big.package...") && std::chrono::steady_clock::now() < deadline;) {
            seen += read_available(tool);
        }
        const bool stopped = stop_while_writing(tool.pid, cwd);
        kill(tool.pid, SIGKILL);
        kill(tool.pid, SIGCONT);
        const RunResult run = finish_tool(tool, seen);

        ASSERT_TRUE(stopped) << "the large entry's copy ended before the tool could be stopped in it";
        EXPECT_EQ(run.out,
                  "Extracting new1.package...FAIL!\nExtracting old1.package...FAIL!\n"
                  "Extracting new2.package...FAIL!\nExtracting old2.package...FAIL!\n"
                  "Extracting big.package...");
        EXPECT_EQ(read_tree(cwd), before) << "a failed link or the kill left a file behind";
    }
}

// Where an unnamed file cannot be linked in, its bytes are copied to a
// temporary name, armed for removal like any other. The tool is stopped
// while it writes that named file: an interrupt then removes it, and a kill
// leaves at most that one temporary file; each name keeps its old bytes or
// stays free.
TEST(Interrupts, WhileCopyingAnUnnamedFileToATemporaryName) {
    SKIP_ON_WINDOWS("sends POSIX signals");
    if (!can_refuse(refuse_unnamed_links)) {
        return;
    }
    const WorkDir work;
    write_file(work.path() / "p.Sims3Pack", package_of({{"big.package", std::string(large_entry, 'b')}}));
    for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (replacing ? ", replacing" : ", new name"));
            const fs::path cwd = work.path() / "cwd";
            fs::remove_all(cwd);
            fs::create_directory(cwd);
            const Files before = replacing ? Files{{"big.package", "old working bytes"}} : Files{};
            put_files(cwd, before);
            RunOptions options;
            options.refusals = refuse_unnamed_links;

            const RunningTool tool = start_tool(cwd, {"../p.Sims3Pack"}, options);
            const bool stopped = stop_while_writing(tool.pid, cwd, ".s3unpack-");
            kill(tool.pid, signal);
            kill(tool.pid, SIGCONT);
            const RunResult run = finish_tool(tool);

            ASSERT_TRUE(stopped) << "the tool never wrote a named temporary file";
            EXPECT_EQ(run.signal, signal) << "exit status " << run.exit_status;
            Files after = read_tree(cwd);
            const std::vector<std::string> temporaries = take_temporaries(after);
            EXPECT_LE(temporaries.size(), signal == SIGKILL ? 1u : 0u) << ::testing::PrintToString(temporaries);
            EXPECT_TRUE(same_files(after, before)) << "other bytes than before the run";
        }
    }
}

// Interrupts and kills at many moments of a run over many entries, new and
// replacing, large and small, however the bytes are staged: after each, every
// name holds its old bytes, all of its new bytes or (for a new name) nothing,
// and no other file is there but, after a kill, at most one temporary file.
// The moments are spread over the time one whole run took.
TEST(Interrupts, AtManyMomentsEachNameIsOldOrWhole) {
    SKIP_ON_WINDOWS("sends POSIX signals");
    const std::string big = random_bytes(3 << 20, 8);
    const std::string small = random_bytes(50 << 10, 9);
    std::string elements;
    Files before, complete;
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i);
        for (const auto& [name, bytes] : {std::pair{"new_big" + n, &big}, std::pair{"old_big" + n, &big},
                                          std::pair{"new" + n, &small}, std::pair{"old" + n, &small}}) {
            const bool is_big = bytes == &big;
            elements += packaged_file(name, is_big ? "0" : std::to_string(big.size()), std::to_string(bytes->size()));
            complete[name] = *bytes;
            if (name.starts_with("old")) {
                before[name] = "old " + name;
            }
        }
    }
    const WorkDir work;
    write_file(work.path() / "p.Sims3Pack", package_bytes(manifest_of(elements), big + small));
    struct Row {
        const char* how;
        unsigned refusals;
    };
    const Row rows[] = {
        {"as the platform stages", 0},
        {"unnamed files that cannot be linked in", refuse_unnamed_links},
        {"named temporary files", refuse_unnamed_files},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        if (!can_refuse(row.refusals)) {
            continue;
        }
        const fs::path cwd = work.path() / "cwd";
        RunOptions options;
        options.refusals = row.refusals;
        const auto fresh_folder = [&] {
            fs::remove_all(cwd);
            fs::create_directory(cwd);
            put_files(cwd, before);
        };
        fresh_folder();
        const auto started = std::chrono::steady_clock::now();
        const RunResult whole = run_tool(cwd, {"../p.Sims3Pack"}, options);
        const auto run_time = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(whole.exit_status, 0);
        ASSERT_TRUE(read_tree(cwd) == complete) << "a whole run did not write every entry";

        for (const int signal : {SIGINT, SIGKILL}) {
            int ended_early = 0;
            for (int moment = 1; moment < 8; ++moment) {
                SCOPED_TRACE(std::string(strsignal(signal)) + " at " + std::to_string(moment) + "/8 of a run");
                fresh_folder();
                const RunningTool tool = start_tool(cwd, {"../p.Sims3Pack"}, options);
                std::this_thread::sleep_for(run_time * moment / 8);
                kill(tool.pid, signal);
                const RunResult run = finish_tool(tool);
                ended_early += run.signal == signal ? 1 : 0;
                EXPECT_TRUE(run.signal == signal || run.exit_status == 0) << "exit status " << run.exit_status;

                EXPECT_EQ(folder_faults(read_tree(cwd), before, complete, signal == SIGKILL ? 1 : 0,
                                        [](const std::string&) { return true; }),
                          "");
            }
            EXPECT_GT(ended_early, 0) << "no " << strsignal(signal) << " landed before the run ended";
        }
    }
}

// The process named `program` once it holds a file under `dir` open for
// writing; -1 when none does within a minute.
int wait_for_writer(const fs::path& dir, const std::string& program) {
    int writer = -1;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         writer == -1 && std::chrono::steady_clock::now() < deadline;) {
        writer = find_writer(dir, program);
    }
    return writer;
}

// Ctrl-C in a Windows console while a large entry is written. The handler
// runs on a thread of its own while the copy goes on, so where the interrupt
// lands varies: each run must leave the name with its old bytes (nothing, for
// a new name) or all the new bytes, and no temporary file; and at least one
// run must have been interrupted before the file was complete. The interrupt
// is the SIGINT that a terminal sends its foreground program on Ctrl-C,
// which Wine turns into the console's Ctrl-C event; the key typed into the
// terminal takes Wine's console a few hundred milliseconds more to deliver,
// by when the copy is mostly done.
TEST(Interrupts, CtrlCInAWindowsConsoleLeavesTheFolderAsItWas) {
    if (!target_is_windows()) {
        GTEST_SKIP() << "Windows only: Linux programs get POSIX signals";
    }
    const WorkDir work;
    const std::string big(large_entry, 'b');
    write_file(work.path() / "p.Sims3Pack", package_of({{"big.package", big}}));
    const std::string program = fs::path(tool_path()).filename().string();
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing" : "new name");
        const Files before = replacing ? Files{{"big.package", "old working bytes"}} : Files{};
        int interrupted_in_time = 0;
        for (int attempt = 0; attempt < 8 && interrupted_in_time == 0; ++attempt) {
            const fs::path cwd = work.path() / "cwd";
            fs::remove_all(cwd);
            fs::create_directory(cwd);
            put_files(cwd, before);
            // Through cmd, as from a terminal: alone on its console the tool
            // would wait for Enter after the report.
            std::vector<std::string> command = tool_command();
            command.back() = "cmd";
            command.insert(command.end(), {"/c", program_name() + " ../p.Sims3Pack"});

            const RunningTool terminal = start_in_terminal(cwd, command);
            const int writer = wait_for_writer(cwd, program);
            if (writer != -1) {
                kill(writer, SIGINT);
            }
            const RunResult run = finish_in_terminal(terminal, cwd);

            ASSERT_NE(writer, -1) << "the tool never held its output file open";
            // STATUS_CONTROL_C_EXIT (0xC000013A), of which Wine passes on the low byte.
            EXPECT_EQ(run.exit_status, 0x3A) << run.out;
            EXPECT_EQ(run.out.find("success!"), std::string::npos) << run.out;
            const Files after = read_tree(cwd);
            const Files complete = {{"big.package", big}};
            EXPECT_TRUE(after == before || after == complete)
                << "neither the old state nor the whole new file; sizes " << ::testing::PrintToString(sizes(after));
            interrupted_in_time += after == before ? 1 : 0;
        }
        EXPECT_GT(interrupted_in_time, 0) << "no interrupt landed before the copy was complete";
    }
}

// Ending the Windows program from outside while it writes a new large
// entry, as "End task" in Task Manager does (TerminateProcess), leaves the
// name free or holding the whole file, and no other file: the file is marked
// for deletion until its last byte is written, and goes with the process's
// handles. Here the Wine process is killed; where the kill lands varies, so
// at least one run must have ended it before the file was complete.
TEST(Interrupts, AKilledWindowsProgramLeavesNothingHalfWritten) {
    if (!target_is_windows()) {
        GTEST_SKIP() << "Windows only: a kill of the Linux program is a row of WhileWritingLeaveTheFolderAsItWas";
    }
    const WorkDir work;
    const std::string big(large_entry, 'b');
    write_file(work.path() / "p.Sims3Pack", package_of({{"big.package", big}}));
    const std::string program = fs::path(tool_path()).filename().string();
    const Files complete = {{"big.package", big}};
    int killed_in_time = 0;
    for (int attempt = 0; attempt < 5 && killed_in_time == 0; ++attempt) {
        const fs::path cwd = work.path() / "cwd";
        fs::remove_all(cwd);
        fs::create_directory(cwd);

        const RunningTool tool = start_tool(cwd, {"../p.Sims3Pack"});
        const int writer = wait_for_writer(cwd, program);
        if (writer != -1) {
            kill(writer, SIGKILL);
        }
        finish_tool(tool);
        ASSERT_NE(writer, -1) << "the tool never held its output file open";

        // The Wine server closes a killed process's handles a moment after it ends.
        Files after = read_tree(cwd);
        for (int wait = 0; wait < 100 && !after.empty() && after != complete; ++wait) {
            usleep(100'000);
            after = read_tree(cwd);
        }
        EXPECT_TRUE(after.empty() || after == complete)
            << "neither nothing nor the whole new file; sizes " << ::testing::PrintToString(sizes(after));
        killed_in_time += after.empty() ? 1 : 0;
    }
    EXPECT_GT(killed_in_time, 0) << "no kill landed before the copy was complete";
}

// Waits, up to ten seconds, until the Wine server holds no file under `dir`
// open any more: it closes a killed process's handles, and deletes the files
// marked for deletion, a moment after the process ends.
void wait_for_wine_to_close(const fs::path& dir) {
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < deadline;) {
        if (find_writer(dir, "wineserver64") == -1 && find_writer(dir, "wineserver") == -1) {
            return;
        }
        usleep(10'000);
    }
}

// The bytes of entry `index` of a package of many entries: its number first,
// so that a stray file can be told to hold one entry's complete bytes.
std::string numbered_bytes(std::size_t index, std::size_t size) {
    std::string bytes(size, static_cast<char>('a' + index % 26));
    const std::string number = std::to_string(index) + ":";
    bytes.replace(0, number.size(), number);
    return bytes;
}

// Killing the Windows program (the Wine process, as "End task" ends it) at
// many moments across a run of many small entries, over a free folder and
// over old files: afterwards every name holds its old bytes or all of its
// new bytes (or, for a new name, is absent), and the one other file allowed
// is a temporary `.s3unpack-*.tmp` that is empty (killed between its
// creation and its mark, where marking takes a second call, as under Wine)
// or holds the complete new bytes of one entry (killed between its last
// byte and its move into place).
TEST(Interrupts, KillsAcrossAWindowsRunOfManyEntriesLeaveOnlyWholeFiles) {
    if (!target_is_windows()) {
        GTEST_SKIP() << "Windows only: the Linux writer's kills are rows of WhileWritingLeaveTheFolderAsItWas";
    }
    constexpr std::size_t count = 300;
    constexpr std::size_t size = std::size_t{256} << 10;
    const WorkDir work;
    std::vector<FixtureEntry> entries;
    Files new_bytes;
    Files old_files;
    for (std::size_t index = 0; index < count; ++index) {
        const std::string name = "e" + std::to_string(index).append(".package");
        entries.push_back({name, numbered_bytes(index, size)});
        new_bytes[name] = entries.back().bytes;
        old_files[name] = "old bytes of " + name;
    }
    write_file(work.path() / "p.Sims3Pack", package_of(entries));
    const std::string program = fs::path(tool_path()).filename().string();
    // A temporary file left by a kill is empty or holds one entry's complete bytes.
    const auto stray_allowed = [&](const std::string& bytes) {
        const std::size_t index = std::strtoul(bytes.c_str(), nullptr, 10);
        return bytes.empty() || (index < count && bytes == entries[index].bytes);
    };
    for (const bool replacing : {false, true}) {
        // After entry `moment` is in place and `delay` more microseconds
        // (an entry takes about a millisecond here): the kill lands in the
        // creation, the copy or the move of the next entries.
        constexpr int delays[] = {0, 100, 200, 350, 600, 900};
        for (std::size_t moment = 5, round = 0; moment < count - 10; moment += 23, ++round) {
            const int delay = delays[round % std::size(delays)];
            SCOPED_TRACE((replacing ? "replacing, killed after entry " : "new names, killed after entry ") +
                         std::to_string(moment) + " and " + std::to_string(delay) + " µs");
            const fs::path cwd = work.path() / "cwd";
            fs::remove_all(cwd);
            fs::create_directory(cwd);
            if (replacing) {
                put_files(cwd, old_files);
            }
            const fs::path watched = cwd / entries[moment].name;

            const RunningTool tool = start_tool(cwd, {"../p.Sims3Pack"});
            for (std::error_code error; is_running(tool.pid) && fs::file_size(watched, error) != size;) {
            }
            usleep(static_cast<useconds_t>(delay));
            ASSERT_EQ(read_file("/proc/" + std::to_string(tool.pid) + "/comm"), program + "\n")
                << "the started process is not the Windows program itself";
            kill(tool.pid, SIGKILL);
            const RunResult run = finish_tool(tool);
            ASSERT_EQ(run.signal, SIGKILL) << "the run ended before the kill; exit status " << run.exit_status;

            std::string found;
            for (int look = 0; look < 20; ++look) {
                wait_for_wine_to_close(cwd);
                found = folder_faults(read_tree(cwd), replacing ? old_files : Files{}, new_bytes, 1, stray_allowed);
                if (found.empty()) {
                    break;
                }
                usleep(100'000);
            }
            EXPECT_EQ(found, "");
            std::error_code error;
            EXPECT_NE(fs::file_size(cwd / entries.back().name, error), size) << "the kill came after the last entry";
        }
    }
}

// A new name that something else takes while the Windows program writes its
// bytes under a temporary name: the move finds it taken instead of writing
// over it, and the name is looked at again: a file is replaced as any taken
// name is, a folder is refused and kept; either way no temporary file stays
// and the run goes on.
TEST(Interrupts, ANameTakenWhileTheWindowsProgramWritesIsLookedAtAgain) {
    if (!target_is_windows()) {
        GTEST_SKIP() << "Windows only: the Linux writer's policy tests take the name in between";
    }
    struct Row {
        const char* how;
        Files taken;  // what takes the name while the tool is stopped
        bool replaced;
    };
    const std::vector<Row> rows = {
        {"by a file", {{"big.package", "theirs"}}, true},
        {"by a folder", {{"big.package/", ""}, {"big.package/inside", "theirs"}}, false},
    };
    const WorkDir work;
    const std::string big(large_entry, 'b');
    write_file(work.path() / "p.Sims3Pack", package_of({{"big.package", big}, {"after.package", "after"}}));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        const fs::path cwd = work.path() / "cwd";
        fs::remove_all(cwd);
        fs::create_directory(cwd);

        const RunningTool tool = start_tool(cwd, {"../p.Sims3Pack"});
        const bool stopped = stop_while_writing(tool.pid, cwd);
        put_files(cwd, row.taken);
        kill(tool.pid, SIGCONT);
        const RunResult run = finish_tool(tool);

        ASSERT_TRUE(stopped) << "the copy ended before the tool could be stopped in it";
        const std::string first = row.replaced ? "Extracting big.package...success!\n" : "Extracting big.package...FAIL!\n";
        EXPECT_EQ(run.out, on_target(first + "Extracting after.package...success!\n"));
        Files expected = row.taken;
        if (row.replaced) {
            expected["big.package"] = big;
        }
        expected["after.package"] = "after";
        const Files after = read_tree(cwd);
        EXPECT_TRUE(same_files(after, expected)) << "other bytes than expected";
    }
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
    RunOptions options;
    options.peak_launcher = S3UNPACK_PEAK_LAUNCHER;
    for (const auto& [package, report] : runs) {
        const RunResult run = run_tool(work.path(), {package}, options);
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.out, report);
        EXPECT_GT(run.peak_rss_kib, 0) << package << ": no peak was measured";
        EXPECT_LT(run.peak_rss_kib, 8 * 1024) << package;
    }
}

// An entry larger than the memory the tool may use comes out whole, as the
// copy needs no block of the entry's size; a manifest that large is refused
// with its line, and the run goes on instead of aborting.
TEST(Memory, EntriesLargerThanTheMemoryAtHandAreCopiedWhole) {
    SKIP_ON_WINDOWS("limits the address space of a Linux child");
    const WorkDir work;
    const std::string big = random_bytes(96 << 20, 7);
    write_file(work.path() / "p.Sims3Pack", package_of({{"big.package", big}, {"small.package", "ok"}}));
    write_file(work.path() / "m.Sims3Pack", package_bytes(packaged_file("a.package", "0", "1") + big, "d"));
    RunOptions options;
    options.max_memory = 64ul << 20;

    const RunResult run = run_tool(work.path(), {"p.Sims3Pack", "m.Sims3Pack"}, options);

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out,
              "Extracting big.package...success!\nExtracting small.package...success!\n"
              "m.Sims3Pack: Not a Sims3Pack?\n");
    EXPECT_TRUE(read_file(work.path() / "big.package") == big) << "the large entry's bytes differ";
}
#endif

}  // namespace
}  // namespace s3unpack::testing
