// Cases the host cannot run: why, and one way to skip them that always
// prints the reason.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace s3unpack::testing {

// Why the host cannot run a case; empty when it can.
using Skip = std::optional<std::string>;

// Whether the program under test is a Linux build (not a Windows one).
bool target_is_linux();

// Registers, before the tests are listed, that the test `test` ("Suite.Name",
// every row of a table of that name too) runs only where `runs_here` holds:
// elsewhere it is not registered at all. For the cases that depend on what
// the program under test is, not on a tool that may be missing.
struct RunsOnlyWhere {
    RunsOnlyWhere(const char* test, bool (*runs_here)());
};

// RUNS_ONLY_WHERE(Suite, Name, runs_here), at namespace scope beside the test.
#define RUNS_ONLY_WHERE(suite, name, runs_here) \
    RUNS_ONLY_WHERE_AT(suite, name, runs_here, __LINE__)
#define RUNS_ONLY_WHERE_AT(suite, name, runs_here, line) RUNS_ONLY_WHERE_NAMED(suite, name, runs_here, line)
#define RUNS_ONLY_WHERE_NAMED(suite, name, runs_here, line) \
    const ::s3unpack::testing::RunsOnlyWhere runs_only_where_##line(#suite "." #name, runs_here)

// TEST_ONLY_WHERE(Suite, Name, runs_here) and TEST_P_ONLY_WHERE: a test, or
// a table's test, that runs only where `runs_here` holds, its name written
// once. A test with more than one such condition names the others with
// RUNS_ONLY_WHERE before it.
#define TEST_ONLY_WHERE(suite, name, runs_here) \
    RUNS_ONLY_WHERE(suite, name, runs_here);    \
    TEST(suite, name)
#define TEST_P_ONLY_WHERE(suite, name, runs_here) \
    RUNS_ONLY_WHERE(suite, name, runs_here);      \
    TEST_P(suite, name)

// The test filter that leaves out the tests registered above where they do
// not run, added to `filter` (a --gtest_filter value).
std::string filter_for_here(const std::string& filter);

// "needs `what`" when `present` is false.
Skip needs(bool present, std::string_view what);

// "needs strace `use`" where the host has no strace; `use` says what for,
// such as "to stop the tool at its writes".
Skip needs_strace(std::string_view use);

// Where the program `name` is installed: on the PATH, or among the system's
// own programs (/usr/sbin, /sbin) that a user's PATH may leave out; empty
// where it is not.
std::string installed_program(std::string_view name);

// "needs PROGRAM (Debian package PACKAGE)" when `program` is not installed.
// Under CI=true, where every tool that the tests use is installed, the test
// fails with that reason as well as being skipped.
Skip needs_installed(std::string_view program, std::string_view debian_package);

// Why `refusals` (refusals.h) cannot be set up for the program under test:
// a Windows build, or another architecture. Empty for no refusals.
Skip cannot_refuse(unsigned refusals);

// Says on standard error that the row `how` of a table is skipped, and why.
void report_skipped_row(std::string_view how, std::string_view why);

// The rows of table `rows` that the host can run: those whose `refusals` it
// can set up. Each other row is reported (by its `how`) with the reason.
template <typename Row, std::size_t count>
std::vector<Row> rows_to_run(const Row (&rows)[count]) {
    std::vector<Row> runnable;
    for (const Row& row : rows) {
        if (const Skip why = cannot_refuse(row.refusals)) {
            report_skipped_row(row.how, *why);
        } else {
            runnable.push_back(row);
        }
    }
    return runnable;
}

}  // namespace s3unpack::testing

// Skips the rest of the test, with the reason, when `why` holds one. The
// switch keeps an `else` after it from binding to its own `if`.
#define SKIP_IF(why)                                                               \
    switch (0)                                                                     \
    case 0:                                                                        \
    default:                                                                       \
        if (const ::s3unpack::testing::Skip skip_reason_ = (why); !skip_reason_) { \
        } else                                                                     \
            GTEST_SKIP() << *skip_reason_

namespace s3unpack::testing {

// The fixture of a table's tests whose rows each refuse system calls (a
// row's `refusals`): a row whose refusals the host cannot set up is skipped,
// with the reason, before its test starts.
template <typename Row>
class RefusingRows : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override { SKIP_IF(cannot_refuse(this->GetParam().refusals)); }
};

// What a table's tests use strace for, written as a template argument of
// TracedRows: "to stop the tool at its writes" (made from the literal, so
// the constructor is not explicit).
template <std::size_t size>
struct StraceUse {
    constexpr StraceUse(const char (&words)[size]) { std::copy_n(words, size, text); }
    char text[size];
};

// The fixture of a table's tests that each run the tool under strace, `use`
// saying what for: where the host has no strace, every row is skipped, with
// the reason, before its test starts. `Base` is the fixture it builds on,
// such as RefusingRows<Row>, whose own skips come first.
template <typename Row, StraceUse use, typename Base = ::testing::TestWithParam<Row>>
class TracedRows : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (!::testing::Test::IsSkipped()) {
            SKIP_IF(needs_strace(use.text));
        }
    }
};

}  // namespace s3unpack::testing
