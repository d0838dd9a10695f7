// The decision to hold the console window open: only a window that the
// program has to itself, and that shows the report, is held.
#include <gtest/gtest.h>

#include <string_view>

#include "cli/console_window.h"

namespace s3unpack {
namespace {

TEST(OwnsConsoleWindow, HeldOnlyWhenAloneOnTheConsoleThatShowsTheReport) {
    struct Row {
        std::string_view situation;
        ConsoleView console;
        bool owned;
    };
    const Row rows[] = {
        {"dropped onto or double-clicked in Explorer", {1, true}, true},
        {"alone on the console, output redirected", {1, false}, false},
        {"in cmd or PowerShell", {2, true}, false},
        {"in a shell of a shell", {3, true}, false},
        {"in a shell, output redirected", {2, false}, false},
        {"no console at all", {0, false}, false},
        {"no process list, output a console", {0, true}, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(owns_console_window(row.console), row.owned) << row.situation;
    }
}

}  // namespace
}  // namespace s3unpack
