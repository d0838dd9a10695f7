// Kills and interrupts of the Linux program while it writes: each name keeps
// its old bytes or holds all of its new ones, and at most the temporary file
// that a kill cannot clean up stays.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "folder_checks.h"
#include "package_builder.h"
#include "process_watch.h"
#include "refusals.h"
#include "skips.h"
#include "tool_runner.h"
#include "tracing.h"
#include "wait_until.h"

namespace s3unpack::testing {
namespace {

namespace fs = std::filesystem;

// An interrupt (any signal that would end the tool and may be caught) or a
// kill while a large entry is written leaves each name with its old bytes,
// or a new name free; then the tool ends by that signal.
// An interrupt leaves no temporary file either. A kill cannot be caught, so
// where the bytes were staged under a temporary name, that name may stay
// (and only that); an unnamed file goes with the process. The signal is
// sent while the tool is stopped with its output file open, so it always
// lands during the write.
TEST(Interrupts, WhileWritingLeaveTheFolderAsItWas) {
    SKIP_IF(linux_only("sends POSIX signals"));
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
        // Every other signal that would end the tool gets the same cleanup.
        {SIGUSR1, true, refuse_unnamed_files, "replacing through a named temporary file"},
        {SIGUSR2, false, refuse_unnamed_files, "new name through a named temporary file"},
        {SIGALRM, true, refuse_unnamed_files, "replacing through a named temporary file"},
        {SIGVTALRM, true, 0, "replacing through an unnamed file"},
        {SIGPROF, false, refuse_unnamed_files, "new name through a named temporary file"},
        {SIGXCPU, true, refuse_unnamed_files, "replacing through a named temporary file"},
        {SIGPWR, true, refuse_unnamed_files, "replacing through a named temporary file"},
        {SIGPOLL, false, refuse_unnamed_files, "new name through a named temporary file"},
        {SIGSTKFLT, true, refuse_unnamed_files, "replacing through a named temporary file"},
        {SIGRTMIN, true, refuse_unnamed_files, "replacing through a named temporary file"},
        {SIGRTMAX, false, refuse_unnamed_files, "new name through a named temporary file"},
    };
    const WorkDir work;
    const fs::path package = work.path() / "p.Sims3Pack";
    write_file(package, package_of({{"big.package", std::string(large_entry, 'b')}, {"after.package", "after"}}));
    for (const Row& row : rows_to_run(rows)) {
        SCOPED_TRACE(std::string(strsignal(row.signal)) + ", " + row.how);
        const Files before = row.replacing ? Files{{"big.package", "old working bytes"}} : Files{};
        const fs::path cwd = work.path() / "cwd";

        const std::optional<RunResult> caught =
            run_signalled_while_writing(cwd, before, {"../p.Sims3Pack"}, {.refusals = row.refusals}, row.signal);

        ASSERT_TRUE(caught) << "the copy ended before the tool could be stopped in it";
        const RunResult& run = *caught;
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
    SKIP_IF(linux_only("sends SIGKILL to a Linux process"));
    constexpr int count = 2000;
    constexpr int rounds = 16;
    const WorkDir work;
    const SmallEntries small = small_entries(count);
    write_file(work.path() / "p.Sims3Pack", package_of(small.entries));
    const fs::path cwd = work.path() / "cwd";
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing" : "new names");
        const Files before = replacing ? small.old_files : Files{};
        fresh_folder(cwd, before);
        const auto started = std::chrono::steady_clock::now();
        run_tool(cwd, {"../p.Sims3Pack"});
        const auto whole_run = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(read_tree(cwd) == small.new_files) << "a whole run did not write every entry";

        int killed_mid_run = 0;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            fresh_folder(cwd, before);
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

// Where an unnamed file cannot be linked in, its bytes are copied to a
// temporary name, armed for removal like any other. The tool is stopped
// while it writes that named file: an interrupt then removes it, and a kill
// leaves at most that one temporary file; each name keeps its old bytes or
// stays free.
TEST(Interrupts, WhileCopyingAnUnnamedFileToATemporaryName) {
    SKIP_IF(linux_only("sends POSIX signals"));
    SKIP_IF(cannot_refuse(refuse_unnamed_links));
    const WorkDir work;
    write_file(work.path() / "p.Sims3Pack", package_of({{"big.package", std::string(large_entry, 'b')}}));
    for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (replacing ? ", replacing" : ", new name"));
            const Files before = replacing ? Files{{"big.package", "old working bytes"}} : Files{};
            const fs::path cwd = work.path() / "cwd";

            const std::optional<RunResult> caught = run_signalled_while_writing(
                cwd, before, {"../p.Sims3Pack"}, {.refusals = refuse_unnamed_links}, signal, ".s3unpack-");

            ASSERT_TRUE(caught) << "the tool never wrote a named temporary file";
            const RunResult& run = *caught;
            EXPECT_EQ(run.signal, signal) << "exit status " << run.exit_status;
            Files after = read_tree(cwd);
            const std::vector<std::string> temporaries = take_temporaries(after);
            EXPECT_LE(temporaries.size(), signal == SIGKILL ? 1u : 0u) << ::testing::PrintToString(temporaries);
            EXPECT_TRUE(same_files(after, before)) << "other bytes than before the run";
        }
    }
}

// An interrupt while a complete replacement waits under its temporary name
// to take the name removes the temporary name: the name holds its old bytes
// or all of its new ones, and nothing else is left, whichever way the bytes
// were staged. The interrupt comes exactly at the rename that gives the
// name (on Linux the exchange): in its place, or as it returns.
TEST(Interrupts, WhileAReplacementWaitsUnderItsTemporaryName) {
    SKIP_IF(linux_only("sends POSIX signals"));
    SKIP_IF(needs(!strace_path().empty(), "strace to signal the tool at a rename"));
    const std::string large = random_bytes(2 << 20, 7);
    for (const Way& way : rows_to_run(staging_ways)) {
        for (const Signalled when : {Signalled::instead_of_call, Signalled::after_call}) {
            for (const std::string& bytes : {std::string("new small"), large}) {
                const int signal = when == Signalled::after_call ? SIGTERM : SIGINT;
                SCOPED_TRACE(std::string(strsignal(signal)) +
                             (when == Signalled::after_call ? " as the rename returns, " : " for the rename, ") +
                             way.how + ", " + std::to_string(bytes.size()) + " bytes");
                const WorkDir work;
                const fs::path cwd = fresh_folder(work.path() / "cwd", {{"old.package", "old"}});
                write_file(work.path() / "p.Sims3Pack", package_of({{"old.package", bytes}}));

                const RunResult run = run_tool(
                    cwd, {"../p.Sims3Pack"},
                    {.refusals = way.refusals, .through = signalled_at("rename,renameat,renameat2", signal, when)});

                EXPECT_EQ(run.signal, signal) << "exit status " << run.exit_status;
                const Files after = read_tree(cwd);
                EXPECT_EQ(after.size(), 1U) << ::testing::PrintToString(sizes(after));
                const auto kept = after.find("old.package");
                ASSERT_NE(kept, after.end());
                EXPECT_TRUE(kept->second == "old" || kept->second == bytes) << kept->second.size() << " bytes";
            }
        }
    }
}

// A temporary name that the tool is done with (its file renamed into place,
// or removed) is no longer the tool's: an interrupt afterwards leaves alone
// a file that another program has made under that name since. The tool is
// stopped as it opens its second package, the first one's entry written.
TEST(Interrupts, LeaveTheTemporaryNamesTheToolIsDoneWith) {
    SKIP_IF(linux_only("sends POSIX signals"));
    SKIP_IF(needs(!strace_path().empty(), "strace to hold the tool between two packages"));
    const std::string theirs = "another program's";
    for (const Way& way : rows_to_run(staging_ways)) {
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(std::string(way.how) + (replacing ? ", replacing" : ", a new name"));
            const WorkDir work;
            const fs::path cwd =
                fresh_folder(work.path() / "cwd", replacing ? Files{{"a.package", "old"}} : Files{});
            write_file(work.path() / "p.Sims3Pack", package_of({{"a.package", "new"}}));
            const std::string second = (work.path() / "q.Sims3Pack").string();
            write_file(second, package_of({{"b.package", "second"}}));

            const RunningTool tool =
                start_tool(cwd, {"../p.Sims3Pack", second},
                           {.refusals = way.refusals,
                            .through = signalled_at("open,openat", SIGSTOP, Signalled::after_call, {second})});
            // Once the second package is open, the tool is stopped there: the
            // entry written, its temporary name gone.
            int traced = -1;
            const bool held = wait_until(std::chrono::seconds(20), [&] {
                traced = traced_process(tool.pid);
                return traced > 0 && holds_open(traced, second);
            });
            Files made;
            for (int n = 1; n <= 3 && held; ++n) {
                made[".s3unpack-" + std::to_string(traced) + "-" + std::to_string(n) + ".tmp"] = theirs;
            }
            const Files written = read_tree(cwd);
            put_files(cwd, made);
            if (traced > 0) {
                kill(traced, SIGINT);
                kill(traced, SIGCONT);
            }
            const RunResult run = finish_tool(tool);

            ASSERT_TRUE(held) << "the tool never stopped at the second package";
            EXPECT_EQ(written, (Files{{"a.package", "new"}})) << "the first package's entry was not written";
            EXPECT_EQ(run.signal, SIGINT);
            made["a.package"] = "new";
            EXPECT_TRUE(same_files(read_tree(cwd), made));
        }
    }
}

// Started with SIGINT and SIGHUP ignored, as under nohup or as a shell's
// background job, the tool leaves them ignored: either one sent while it
// writes a large entry changes nothing, and the run completes with every
// entry written and no temporary file left.
TEST(Interrupts, IgnoredAtStartTheyStayIgnored) {
    SKIP_IF(linux_only("sends POSIX signals"));
    const WorkDir work;
    const std::string big(large_entry, 'b');
    write_file(work.path() / "p.Sims3Pack", package_of({{"big.package", big}, {"after.package", "after"}}));
    for (const int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));

        const std::optional<RunResult> caught =
            run_signalled_while_writing(work.path() / "cwd", {{"big.package", "old"}}, {"../p.Sims3Pack"},
                                        {.ignored_signals = {SIGINT, SIGHUP}}, signal);

        ASSERT_TRUE(caught) << "the copy ended before the tool could be stopped in it";
        EXPECT_EQ(caught->signal, 0);
        EXPECT_EQ(caught->exit_status, 0);
        EXPECT_EQ(caught->out, "Extracting big.package...success!\nExtracting after.package...success!\n");
        EXPECT_TRUE(same_files(read_tree(work.path() / "cwd"), {{"big.package", big}, {"after.package", "after"}}));
    }
}

// Interrupts and kills at many moments of a run over many entries, new and
// replacing, large and small, however the bytes are staged: after each, every
// name holds its old bytes, all of its new bytes or (for a new name) nothing,
// and no other file is there but, after a kill, at most one temporary file.
// The moments are spread over the time one whole run took.
TEST(Interrupts, AtManyMomentsEachNameIsOldOrWhole) {
    SKIP_IF(linux_only("sends POSIX signals"));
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
    const Way ways[] = {
        {"as the platform stages", 0},
        {"unnamed files that cannot be linked in", refuse_unnamed_links},
        {"named temporary files", refuse_unnamed_files},
    };
    for (const Way& way : rows_to_run(ways)) {
        SCOPED_TRACE(way.how);
        const fs::path cwd = fresh_folder(work.path() / "cwd", before);
        const RunOptions options = {.refusals = way.refusals};
        const auto started = std::chrono::steady_clock::now();
        const RunResult whole = run_tool(cwd, {"../p.Sims3Pack"}, options);
        const auto run_time = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(whole.exit_status, 0);
        ASSERT_TRUE(read_tree(cwd) == complete) << "a whole run did not write every entry";

        for (const int signal : {SIGINT, SIGKILL}) {
            int ended_early = 0;
            for (int moment = 1; moment < 8; ++moment) {
                SCOPED_TRACE(std::string(strsignal(signal)) + " at " + std::to_string(moment) + "/8 of a run");
                fresh_folder(cwd, before);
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

}  // namespace
}  // namespace s3unpack::testing
