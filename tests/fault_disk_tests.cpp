// Faults of the file system around the tool: writes that fail half-way and a
// full disk, names already taken (by links, folders, read-only files), and
// packages that cannot be read.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "folder_checks.h"
#include "package_builder.h"
#include "refusals.h"
#include "skips.h"
#include "tool_runner.h"

namespace s3unpack::testing {
namespace {

namespace fs = std::filesystem;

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

// A file that the user may not write stays as it is, as a file that cannot
// be opened for writing always did.
TEST(TakenNames, ReadOnlyFileIsRefused) {
    SKIP_IF(linux_only("Unix permission bits"));
    const WorkDir work;
    // Root writes any file, so as root the tool runs as nobody here.
    fs::permissions(work.path(), fs::perms::all);
    write_file(work.path() / "p.Sims3Pack", package_of({{"ro.package", "new"}, {"rw.package", "new"}}));
    write_file(work.path() / "ro.package", "read-only");
    write_file(work.path() / "rw.package", "writable");
    fs::permissions(work.path() / "ro.package", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(work.path() / "rw.package", fs::perms::all);

    const RunResult run = run_tool(work.path(), {"p.Sims3Pack"}, {.unprivileged = true});
    SKIP_IF(needs(run.exit_status != 127, "the user nobody to reach the tool at " + tool_path()));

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
    SKIP_IF(linux_only("Unix permission bits"));
    const WorkDir work;
    // Root reads any file, so as root the tool runs as nobody here.
    fs::permissions(work.path(), fs::perms::all);
    write_file(work.path() / "p.Sims3Pack", package_of({{"a.package", "data"}}));
    write_file(work.path() / "q.Sims3Pack", package_of({{"b.package", "more"}}));
    fs::permissions(work.path() / "p.Sims3Pack", fs::perms::none);
    fs::permissions(work.path() / "q.Sims3Pack", fs::perms::all);

    const RunResult run = run_tool(work.path(), {"p.Sims3Pack", "q.Sims3Pack"}, {.unprivileged = true});
    SKIP_IF(needs(run.exit_status != 127, "the user nobody to reach the tool at " + tool_path()));

    EXPECT_EQ(run.out, "Couldn't stat p.Sims3Pack\nExtracting b.package...success!\n");
    EXPECT_FALSE(fs::exists(work.path() / "a.package"));
}

}  // namespace
}  // namespace s3unpack::testing
