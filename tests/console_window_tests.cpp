// The decision to hold the console window open: only a window that the
// program has to itself, and that shows the report, is held; and the input
// modes of such a window while the run goes on and after it.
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

// While the run goes on, QuickEdit is off and every other bit as it was;
// after it, the mode is what it was, and where the mode read did not say
// what QuickEdit was, QuickEdit is on, so that the closing lines can be
// selected. Setting QuickEdit without the extended-flags bit would not
// change it, so both modes carry that bit.
TEST(OwnsConsoleWindow, TurnsQuickEditOffForTheRunAndBackAfterIt) {
    struct Row {
        std::string_view console;
        unsigned long mode;      // as read at the start
        unsigned long run;       // while the packages are unpacked
        unsigned long restored;  // at the closing lines
    };
    const Row rows[] = {
        {"as a console window starts: line input, echo, QuickEdit and insert on", 0x1F7, 0x1B7, 0x1F7},
        {"QuickEdit off already", 0x1B7, 0x1B7, 0x1B7},
        {"insert mode off", 0x1D7, 0x197, 0x1D7},
        {"a mode that says nothing of QuickEdit and insert mode", 0x007, 0x0A7, 0x0E7},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(without_quick_edit(row.mode), row.run) << row.console;
        EXPECT_EQ(restored_mode(row.mode), row.restored) << row.console;
    }
}

}  // namespace
}  // namespace s3unpack
