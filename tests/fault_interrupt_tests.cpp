// Kills and interrupts of the Linux program while it writes: each name keeps
// its old bytes or holds all of its new ones, and at most the temporary file
// that a kill cannot clean up stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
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

// A signal, a folder that holds the entry's name or not, and how the bytes
// are staged.
struct SignalRow {
    int signal;
    bool replacing;
    unsigned refusals;
    const char* how;
};

std::ostream& operator<<(std::ostream& os, const SignalRow& row) {
    return os << signal_name(row.signal) << ", " << row.how;
}

class InterruptsWhileWriting
    : public TracedRows<SignalRow, "to stop the tool at its writes", RefusingRows<SignalRow>> {};

// An interrupt (any signal that would end the tool and may be caught) or a
// kill while a large entry is written leaves each name with its old bytes,
// or a new name free; then the tool ends by that signal.
// An interrupt leaves no temporary file either. A kill cannot be caught, so
// where the bytes were staged under a temporary name, that name may stay
// (and only that); an unnamed file goes with the process. The signal is
// sent while the tool is stopped with its output file open, so it always
// lands during the write.
// Linux only: sends POSIX signals
TEST_P_ONLY_WHERE(InterruptsWhileWriting, WhileWritingLeaveTheFolderAsItWas, target_is_linux) {
    const SignalRow& row = GetParam();
    const Files before = row.replacing ? Files{{"big.package", "old working bytes"}} : Files{};
    const auto& [work, package, cwd] =
        RunFolder(WithLargeEntry{{{"big.package", ""}, {"after.package", "after"}}, "big.package", held_entry});

    const std::optional<RunResult> caught =
        run_signalled_while_writing(cwd, before, {"../p.Sims3Pack"}, {.refusals = row.refusals}, row.signal);

    ASSERT_TRUE(caught) << "the copy ended before the tool could be stopped in it";
    const RunResult& run = *caught;
    EXPECT_EQ(run.signal, row.signal) << "exit status " << run.exit_status;
    EXPECT_EQ(run.out, "Extracting big.package...");
    Files after = read_tree(cwd);
    const std::vector<std::string> temporaries = take_temporaries(after);
    const bool named = stages_under_temporary_names || (row.refusals & refuse_unnamed_files) != 0;
    EXPECT_LE(temporaries.size(), row.signal == SIGKILL && named ? 1u : 0u) << ::testing::PrintToString(temporaries);
    EXPECT_TRUE(same_files(after, before)) << "other bytes than before the run";
}

const SignalRow signal_rows[] = {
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

INSTANTIATE_TEST_SUITE_P(Signals, InterruptsWhileWriting, ::testing::ValuesIn(signal_rows),
                         [](const ::testing::TestParamInfo<SignalRow>& info) {
                             return signal_name(info.param.signal) + "_" + test_name(info.param.how);
                         });

// Many small entries, each with bytes of its own, and an older version of
// each with other bytes, for a folder that already holds them.
struct SmallEntries {
    std::vector<FixtureEntry> entries;
    Files new_files;
    Files old_files;
};

constexpr std::size_t small_entry = 4096;

SmallEntries small_entries(std::size_t count) {
    SmallEntries small;
    small.entries = numbered_entries(count, [](std::size_t index) { return random_bytes(small_entry, index); });
    for (std::size_t index = 0; index < count; ++index) {
        const FixtureEntry& entry = small.entries[index];
        small.new_files[entry.name] = entry.bytes;
        small.old_files[entry.name] = random_bytes(small_entry, count + index);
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

constexpr std::size_t many_entries = 2000;

// Each test of many small entries runs into a fresh folder or over older
// versions of every entry.
std::string replacing_or_not(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "replacing" : "new_names";
}

class KillsOfManySmallEntries : public ::testing::TestWithParam<bool> {};

// The run that the kills below cut short, let to its end: it writes every
// entry.
// Linux only: the run of the Linux program that the kills cut short
TEST_P_ONLY_WHERE(KillsOfManySmallEntries, AWholeRunWritesEveryEntry, target_is_linux) {
    const bool replacing = GetParam();
    const WorkDir work;
    const SmallEntries small = small_entries(many_entries);
    write_package(work.path() / "p.Sims3Pack", small.entries);
    const fs::path cwd = fresh_folder(work.path() / "cwd", replacing ? small.old_files : Files{});

    const RunResult run = run_tool(cwd, {"../p.Sims3Pack"});

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(read_tree(cwd) == small.new_files) << "a whole run did not write every entry";
}

INSTANTIATE_TEST_SUITE_P(Kills, KillsOfManySmallEntries, ::testing::Bool(), replacing_or_not);

// A moment of a run of many small entries, new names or replacing, at which
// the tool is killed: once it has written `moment` parts of the run's bytes,
// of kill_moments + 1 parts.
struct KillMoment {
    bool replacing;
    int moment;
};

constexpr int kill_moments = 16;

std::ostream& operator<<(std::ostream& os, const KillMoment& kill) {
    return os << (kill.replacing ? "replacing" : "new names") << ", killed at " << kill.moment << "/"
              << kill_moments + 1 << " of the run";
}

using KillsAtMoments = TracedRows<KillMoment, "to count the tool's writes and kill it at one of them">;

// A kill at any moment of a run of many small entries, new names or
// replacements: the tool is killed at moments spread over the writes that a
// whole run writes, each in a test of its own, and every file in the folder
// is read afterwards. Each name holds its old bytes, all of its new bytes
// or, if new, nothing; at most one other file stays, a temporary file that
// the README allows. The kill lands in the middle of the run, some entries
// written and not all.
// Linux only: sends SIGKILL to a Linux process
TEST_P_ONLY_WHERE(KillsAtMoments, AtMomentsAcrossManySmallEntriesLeaveOnlyWholeFiles, target_is_linux) {
    const bool replacing = GetParam().replacing;
    const WorkDir work;
    const SmallEntries small = small_entries(many_entries);
    write_package(work.path() / "p.Sims3Pack", small.entries);
    const Files before = replacing ? small.old_files : Files{};
    const fs::path cwd = work.path() / "cwd";
    // The moment is a write: the one that has the run at that part of its
    // writes, as a whole run under the tracer counts them (each entry's
    // bytes are written once, and the report in pieces); the tool is killed
    // as that write returns.
    fresh_folder(cwd, before);
    const fs::path log = work.path() / "writes.log";
    const RunResult whole = run_tool(cwd, {"../p.Sims3Pack"}, {.through = traced(log, "write")});
    ASSERT_EQ(whole.exit_status, 0) << how_it_ended(whole);
    const long writes = calls_by_name(log)["write"];
    const long at = std::max(1L, writes * GetParam().moment / (kill_moments + 1));

    fresh_folder(cwd, before);
    const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, {.through = signalled_at_call("write", SIGKILL, at)});

    EXPECT_EQ(run.signal, SIGKILL) << "not killed at write " << at << " of " << writes << ": " << how_it_ended(run);
    const Files after = read_tree(cwd);
    EXPECT_EQ(folder_faults(after, before, small.new_files, 1,
                            [&](const std::string& bytes) { return allowed_stray(bytes, small, replacing); }),
              "");
    std::size_t written = 0;
    for (const auto& [name, bytes] : small.new_files) {
        const auto found = after.find(name);
        written += found != after.end() && found->second == bytes ? 1 : 0;
    }
    EXPECT_TRUE(written > 0 && written < many_entries)
        << "the kill did not land in the middle of the run: " << written << " entries written";
}

std::vector<KillMoment> moments_of_kills() {
    std::vector<KillMoment> moments;
    for (const bool replacing : {false, true}) {
        for (int moment = 1; moment <= kill_moments; ++moment) {
            moments.push_back({replacing, moment});
        }
    }
    return moments;
}

INSTANTIATE_TEST_SUITE_P(Moments, KillsAtMoments, ::testing::ValuesIn(moments_of_kills()),
                         [](const ::testing::TestParamInfo<KillMoment>& info) {
                             return std::string(info.param.replacing ? "replacing" : "new_names") + "_at_" +
                                    std::to_string(info.param.moment) + "_of_" + std::to_string(kill_moments + 1);
                         });

// A signal, and whether it comes over an older file.
struct SignalOverFile {
    int signal;
    bool replacing;
};

std::ostream& operator<<(std::ostream& os, const SignalOverFile& row) {
    return os << signal_name(row.signal) << (row.replacing ? ", replacing" : ", new name");
}

std::string signal_over_file_name(const ::testing::TestParamInfo<SignalOverFile>& info) {
    return signal_name(info.param.signal) + (info.param.replacing ? "_replacing" : "_new_name");
}

using InterruptsWhileCopying = TracedRows<SignalOverFile, "to stop the tool at its writes">;

// Where an unnamed file cannot be linked in, its bytes are copied to a
// temporary name, armed for removal like any other. The tool is stopped
// while it writes that named file: an interrupt then removes it, and a kill
// leaves at most that one temporary file; each name keeps its old bytes or
// stays free.
// Linux only: sends POSIX signals
TEST_P_ONLY_WHERE(InterruptsWhileCopying, WhileCopyingAnUnnamedFileToATemporaryName, target_is_linux) {
    SKIP_IF(cannot_refuse(refuse_unnamed_links));
    const auto [signal, replacing] = GetParam();
    const auto& [work, package, cwd] = RunFolder(WithLargeEntry{{{"big.package", ""}}, "big.package", held_entry});
    const Files before = replacing ? Files{{"big.package", "old working bytes"}} : Files{};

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

constexpr SignalOverFile signals_over_files[] = {
    {SIGINT, false}, {SIGINT, true}, {SIGTERM, false}, {SIGTERM, true}, {SIGKILL, false}, {SIGKILL, true},
};

INSTANTIATE_TEST_SUITE_P(Signals, InterruptsWhileCopying, ::testing::ValuesIn(signals_over_files),
                         signal_over_file_name);

// A way of staging, when the interrupt comes at the rename that gives the
// name, and whether the replacement is small or large.
struct RenameMoment {
    Way way;
    Signalled when;
    bool large;
};

std::ostream& operator<<(std::ostream& os, const RenameMoment& row) {
    return os << row.way.how
              << (row.when == Signalled::after_call ? ", SIGTERM as the rename returns" : ", SIGINT for the rename")
              << (row.large ? ", 2 MiB" : ", 9 bytes");
}

using InterruptsAtTheRename = TracedRows<RenameMoment, "to signal the tool at a rename">;

// An interrupt while a complete replacement waits under its temporary name
// to take the name removes the temporary name: the name holds its old bytes
// or all of its new ones, and nothing else is left, whichever way the bytes
// were staged. The interrupt comes exactly at the rename that gives the
// name (on Linux the exchange): in its place, or as it returns.
// Linux only: sends POSIX signals
TEST_P_ONLY_WHERE(InterruptsAtTheRename, WhileAReplacementWaitsUnderItsTemporaryName, target_is_linux) {
    const auto& [way, when, large] = GetParam();
    SKIP_IF(cannot_refuse(way.refusals));
    const std::string bytes = large ? random_bytes(2 << 20, 7) : std::string("new small");
    const int signal = when == Signalled::after_call ? SIGTERM : SIGINT;
    const auto& [work, package, cwd] = RunFolder(package_of({{"old.package", bytes}}), {{"old.package", "old"}});

    const RunResult run =
        run_tool(cwd, {"../p.Sims3Pack"},
                 {.refusals = way.refusals, .through = signalled_at("rename,renameat,renameat2", signal, when)});

    EXPECT_EQ(run.signal, signal) << "exit status " << run.exit_status;
    const Files after = read_tree(cwd);
    EXPECT_EQ(after.size(), 1U) << ::testing::PrintToString(sizes(after));
    const auto kept = after.find("old.package");
    ASSERT_NE(kept, after.end());
    EXPECT_TRUE(kept->second == "old" || kept->second == bytes) << kept->second.size() << " bytes";
}

std::vector<RenameMoment> rename_moments() {
    std::vector<RenameMoment> moments;
    for (const Way& way : staging_ways) {
        for (const Signalled when : {Signalled::instead_of_call, Signalled::after_call}) {
            for (const bool large : {false, true}) {
                moments.push_back({way, when, large});
            }
        }
    }
    return moments;
}

INSTANTIATE_TEST_SUITE_P(Ways, InterruptsAtTheRename, ::testing::ValuesIn(rename_moments()),
                         [](const ::testing::TestParamInfo<RenameMoment>& info) {
                             return test_name(info.param.way.how) +
                                    (info.param.when == Signalled::after_call ? "_SIGTERM_as_the_rename_returns"
                                                                              : "_SIGINT_for_the_rename") +
                                    (info.param.large ? "_2_MiB" : "_9_bytes");
                         });

using InterruptsLaterOn = TracedRows<std::tuple<Way, bool>, "to hold the tool between two packages">;

// A temporary name that the tool is done with (its file renamed into place,
// or removed) is no longer the tool's: an interrupt afterwards leaves alone
// a file that another program has made under that name since. The tool is
// stopped as it opens its second package, the first one's entry written.
// Linux only: sends POSIX signals
TEST_P_ONLY_WHERE(InterruptsLaterOn, LeaveTheTemporaryNamesTheToolIsDoneWith, target_is_linux) {
    const auto& [way, replacing] = GetParam();
    SKIP_IF(cannot_refuse(way.refusals));
    const std::string theirs = "another program's";
    const WorkDir work;
    const fs::path cwd = fresh_folder(work.path() / "cwd", replacing ? Files{{"a.package", "old"}} : Files{});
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
    const Waited held = wait_for(tool, "the tool stopped with the second package open", [&] {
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

    ASSERT_TRUE(held) << why_not(held, run);
    EXPECT_EQ(written, (Files{{"a.package", "new"}})) << "the first package's entry was not written";
    EXPECT_EQ(run.signal, SIGINT);
    made["a.package"] = "new";
    EXPECT_TRUE(same_files(read_tree(cwd), made));
}

std::string way_and_name(const ::testing::TestParamInfo<std::tuple<Way, bool>>& info) {
    const auto& [way, replacing] = info.param;
    return test_name(way.how) + (replacing ? "_replacing" : "_a_new_name");
}

INSTANTIATE_TEST_SUITE_P(Ways, InterruptsLaterOn,
                         ::testing::Combine(::testing::ValuesIn(staging_ways), ::testing::Bool()), way_and_name);

using InterruptsIgnored = TracedRows<int, "to stop the tool at its writes">;

// Started with SIGINT and SIGHUP ignored, as under nohup or as a shell's
// background job, the tool leaves them ignored: either one sent while it
// writes a large entry changes nothing, and the run completes with every
// entry written and no temporary file left.
// Linux only: sends POSIX signals
TEST_P_ONLY_WHERE(InterruptsIgnored, IgnoredAtStartTheyStayIgnored, target_is_linux) {
    const int signal = GetParam();
    const auto& [work, package, cwd] =
        RunFolder(WithLargeEntry{{{"big.package", ""}, {"after.package", "after"}}, "big.package", held_entry});

    const std::optional<RunResult> caught = run_signalled_while_writing(
        cwd, {{"big.package", "old"}}, {"../p.Sims3Pack"}, {.ignored_signals = {SIGINT, SIGHUP}}, signal);

    ASSERT_TRUE(caught) << "the copy ended before the tool could be stopped in it";
    EXPECT_EQ(caught->signal, 0);
    EXPECT_EQ(caught->exit_status, 0);
    EXPECT_EQ(caught->out, "Extracting big.package...success!\nExtracting after.package...success!\n");
    EXPECT_TRUE(
        same_files(read_tree(cwd), {{"big.package", large_entry_bytes(held_entry)}, {"after.package", "after"}}));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptsIgnored, ::testing::Values(SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return signal_name(info.param); });

// A package of many entries, new and replacing, large and small, and the
// folder it is unpacked in: what it holds before, and all it holds after a
// whole run.
struct MixedEntries {
    std::string package;
    Files before;
    Files complete;
};

MixedEntries mixed_entries() {
    const std::string big = random_bytes(3 << 20, 8);
    const std::string small = random_bytes(50 << 10, 9);
    std::string elements;
    MixedEntries mixed;
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i);
        for (const auto& [name, bytes] : {std::pair{"new_big" + n, &big}, std::pair{"old_big" + n, &big},
                                          std::pair{"new" + n, &small}, std::pair{"old" + n, &small}}) {
            const bool is_big = bytes == &big;
            elements += packaged_file(name, is_big ? "0" : std::to_string(big.size()), std::to_string(bytes->size()));
            mixed.complete[name] = *bytes;
            if (name.starts_with("old")) {
                mixed.before[name] = "old " + name;
            }
        }
    }
    mixed.package = package_bytes(manifest_of(elements), big + small);
    return mixed;
}

// How the bytes are staged, the signal, and when it comes: once the tool
// has written `moment` eighths of what a whole run writes.
struct SignalMoment {
    Way way;
    int signal;
    int moment;
};

std::ostream& operator<<(std::ostream& os, const SignalMoment& row) {
    return os << row.way.how << ", " << signal_name(row.signal) << " at " << row.moment << "/8 of a run";
}

class InterruptsAtMoments : public ::testing::TestWithParam<SignalMoment> {};

// Interrupts and kills at many moments of a run over many entries, new and
// replacing, large and small, however the bytes are staged: after each, every
// name holds its old bytes, all of its new bytes or (for a new name) nothing,
// and no other file is there but, after a kill, at most one temporary file.
// Each moment is a test of its own: a whole run first, which writes every
// entry, and then a run that the signal ends once the tool has written that
// part of what the whole run wrote. On a busy machine the run may end
// before the signal, and is made again then, three times at most.
// Linux only: sends POSIX signals
TEST_P_ONLY_WHERE(InterruptsAtMoments, AtManyMomentsEachNameIsOldOrWhole, target_is_linux) {
    const auto& [way, signal, moment] = GetParam();
    SKIP_IF(cannot_refuse(way.refusals));
    const MixedEntries mixed = mixed_entries();
    const WorkDir work;
    write_file(work.path() / "p.Sims3Pack", mixed.package);
    const fs::path cwd = fresh_folder(work.path() / "cwd", mixed.before);
    const RunOptions options = {.refusals = way.refusals};

    // What a whole run writes in this way, as last seen before it ended.
    const auto [whole_bytes, whole] = run_measuring_writes(cwd, {"../p.Sims3Pack"}, options);
    ASSERT_EQ(whole.exit_status, 0);
    ASSERT_TRUE(read_tree(cwd) == mixed.complete) << "a whole run did not write every entry";

    RunResult run;
    for (int tries_left = 3; tries_left != 0 && run.signal != signal; --tries_left) {
        fresh_folder(cwd, mixed.before);
        const RunningTool tool = start_tool(cwd, {"../p.Sims3Pack"}, options);
        std::string report;
        const bool reached = wait_until_written(tool, whole_bytes * moment / 8, report);
        kill(tool.pid, signal);
        run = finish_tool(tool, report);

        EXPECT_TRUE(run.signal == signal || run.exit_status == 0) << "exit status " << run.exit_status;
        EXPECT_TRUE(reached || run.exit_status == 0)
            << "the run ended before it had written " << whole_bytes * moment / 8 << " bytes";
        EXPECT_EQ(folder_faults(read_tree(cwd), mixed.before, mixed.complete, signal == SIGKILL ? 1 : 0,
                                [](const std::string&) { return true; }),
                  "");
    }
    EXPECT_EQ(run.signal, signal) << "the signal came after the run ended; exit status " << run.exit_status;
}

std::vector<SignalMoment> signal_moments() {
    const Way ways[] = {
        {"as the platform stages", 0},
        {"unnamed files that cannot be linked in", refuse_unnamed_links},
        {"named temporary files", refuse_unnamed_files},
    };
    std::vector<SignalMoment> moments;
    for (const Way& way : ways) {
        for (const int signal : {SIGINT, SIGKILL}) {
            for (int moment = 1; moment < 8; ++moment) {
                moments.push_back({way, signal, moment});
            }
        }
    }
    return moments;
}

INSTANTIATE_TEST_SUITE_P(Moments, InterruptsAtMoments, ::testing::ValuesIn(signal_moments()),
                         [](const ::testing::TestParamInfo<SignalMoment>& info) {
                             return test_name(info.param.way.how) + "_" + signal_name(info.param.signal) + "_at_" +
                                    std::to_string(info.param.moment) + "_of_8";
                         });

}  // namespace
}  // namespace s3unpack::testing
