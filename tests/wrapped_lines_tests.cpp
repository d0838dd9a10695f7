// The window's lines broken between words at its width.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cli/wrapped_lines.h"

namespace s3unpack::testing {
namespace {

struct Case {
    const char* what;
    std::string text;
    std::size_t width;
    std::string shown;
};

void PrintTo(const Case& row, std::ostream* out) { *out << row.what; }

class Wrapped : public ::testing::TestWithParam<Case> {};

TEST_P(Wrapped, FitsTheWidthBetweenWords) {
    const Case& row = GetParam();
    EXPECT_EQ(wrapped_lines(row.text, row.width), row.shown);
}

const std::string twenty = "aaaa bbbb cccc dddd ";  // 20 columns, a space last

INSTANTIATE_TEST_SUITE_P(
    Lines, Wrapped,
    ::testing::Values(
        Case{"a line that fits stays", "short line\nnext\n", 40, "short line\nnext\n"},
        Case{"a line one short of the width stays", std::string(19, 'x') + "\n", 20, std::string(19, 'x') + "\n"},
        Case{"a line as wide as the window breaks", "aaaa bbbb cccc ddddd\n", 20, "aaaa bbbb cccc\n  ddddd\n"},
        Case{"broken at the last space that fits", "one two three four five six seven eight nine\n", 20,
             "one two three four\n  five six seven\n  eight nine\n"},
        Case{"an indented line hangs two further", "  name.package: a reason that goes on and on\n", 24,
             "  name.package: a\n    reason that goes on\n    and on\n"},
        Case{"a word longer than the line is cut", std::string(45, 'w') + " end", 20,
             std::string(19, 'w') + "\n  " + std::string(17, 'w') + "\n  " + std::string(9, 'w') + " end"},
        Case{"spaces at the break go", "aaaa bbbb cccc dddd     eeee", 20, "aaaa bbbb cccc dddd\n  eeee"},
        Case{"trailing spaces past the width go", twenty + "    ", 20, "aaaa bbbb cccc dddd"},
        Case{"wide characters take two columns",
             "\xe4\xb8\x80\xe4\xb8\x80\xe4\xb8\x80\xe4\xb8\x80\xe4\xb8\x80 \xe4\xb8\x80\xe4\xb8\x80\xe4\xb8\x80"
             "\xe4\xb8\x80\xe4\xb8\x80",
             20, "\xe4\xb8\x80\xe4\xb8\x80\xe4\xb8\x80\xe4\xb8\x80\xe4\xb8\x80\n  \xe4\xb8\x80\xe4\xb8\x80\xe4\xb8\x80"
                 "\xe4\xb8\x80\xe4\xb8\x80"},
        Case{"a character is never cut", "a\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                                         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
             20, "a\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                 "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n  \xc3\xa9"},
        Case{"an empty line stays", "a\n\nb\n", 20, "a\n\nb\n"},
        Case{"too narrow a window leaves it", "one two three four five six\n", 19, "one two three four five six\n"},
        Case{"an unknown width leaves it", "one two three four five six\n", 0, "one two three four five six\n"}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            c = c == ' ' ? '_' : c;
        }
        return name;
    });

TEST(Columns, WideCharactersTakeTwo) {
    EXPECT_EQ(columns_of("abc"), 3u);
    EXPECT_EQ(columns_of("\xc3\xa9"), 1u);
    EXPECT_EQ(columns_of("\xe4\xb8\x80"), 2u);
    EXPECT_EQ(columns_of("\xf0\xa0\x80\x80"), 2u);  // U+20000
    EXPECT_EQ(columns_of("\xff"), 1u);              // shown in its place as one
}

}  // namespace
}  // namespace s3unpack::testing
