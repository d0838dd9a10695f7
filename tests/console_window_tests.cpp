// The decision to hold the console window open: only a window that the
// program has to itself, and that shows the report, is held.
#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

#include "cli/console_window.h"
#include "rows.h"

namespace s3unpack {
namespace {

// Where the program was started, what its console shows, and whether the
// window is the program's own.
struct Situation {
    std::string_view how;
    ConsoleView console;
    bool owned;
};

std::ostream& operator<<(std::ostream& os, const Situation& situation) { return os << situation.how; }

class OwnsConsoleWindow : public ::testing::TestWithParam<Situation> {};

TEST_P(OwnsConsoleWindow, HeldOnlyWhenAloneOnTheConsoleThatShowsTheReport) {
    EXPECT_EQ(owns_console_window(GetParam().console), GetParam().owned);
}

constexpr Situation situations[] = {
    {"dropped onto or double-clicked in Explorer", {1, true}, true},
    {"alone on the console, output redirected", {1, false}, false},
    {"in cmd or PowerShell", {2, true}, false},
    {"in a shell of a shell", {3, true}, false},
    {"in a shell, output redirected", {2, false}, false},
    {"no console at all", {0, false}, false},
    {"no process list, output a console", {0, true}, false},
};

INSTANTIATE_TEST_SUITE_P(Situations, OwnsConsoleWindow, ::testing::ValuesIn(situations), testing::NamedByHow());

}  // namespace
}  // namespace s3unpack
