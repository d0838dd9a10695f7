// The window's lines broken between words at its width.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

#include "cli/wrapped_lines.h"

namespace s3unpack::testing {
namespace {

// One row of the table below: wrapping `text` at `width` has to give exactly `shown`, line breaks
// and hanging indents included. `what` says which rule the row holds and also becomes part of the
// test's name.
struct Case {
    const char* what;
    std::string text;
    std::size_t width;
    std::string shown;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `Case`. A failing row is then printed by its label instead of as raw bytes.
void PrintTo(const Case& row, std::ostream* out) { *out << row.what; }

class Wrapped : public ::testing::TestWithParam<Case> {};

TEST_P(Wrapped, FitsTheWidthBetweenWords) {
    const Case& row = GetParam();
    EXPECT_EQ(wrapped_lines(row.text, row.width), row.shown);
}

// The UTF-8 bytes of `c`.
std::string utf8_of(char32_t c) {
    // The range of `c` picks the number of bytes; the first byte carries the high bits and each
    // later one six more. 0x1100 gives E1 84 80, and 0x20000 gives F0 A0 80 80. Surrogates and
    // values past 0x10FFFF are not checked for, so callers must not pass them.
    std::string bytes;
    if (c < 0x80) {
        bytes += static_cast<char>(c);
    } else if (c < 0x800) {
        bytes += static_cast<char>(0xC0 | (c >> 6));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes += static_cast<char>(0xE0 | (c >> 12));
        bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (c >> 18));
        bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
    return bytes;
}

// The words alone fill 19 columns, the most a window of 20 takes, so in the row that uses this
// only the trailing spaces run over.
const std::string twenty = "aaaa bbbb cccc dddd ";  // 20 columns, a space last

// A line may fill at most `width` - 1 columns, and what is carried over hangs two columns past the
// line's own indent. At 20, 45 letters are cut into 19, then 17 after the two spaces, then 9,
// which leaves room for " end". At 24, "  name.package: a" takes 17 columns and " reason" would
// make it 24, one too many, so the break comes before it.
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
        Case{"an indented word longer than the line is cut and keeps its indent", "  " + std::string(30, 'w') + " end",
             20, "  " + std::string(17, 'w') + "\n    " + std::string(13, 'w') + "\n    end"},
        Case{"a line of spaces stays", "   \n", 20, "   \n"},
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
        // GoogleTest takes only letters, digits and underscores in these names and wants each one
        // unique, so a new row's `what` must be made of letters, digits and spaces and differ from
        // the others.
        std::string name = info.param.what;
        for (char& c : name) {
            c = c == ' ' ? '_' : c;
        }
        return name;
    });

// How many columns `text` takes as the window's lines count them: the
// narrowest window, from 20 columns on (and below 200), in which ten copies
// of it stand on one line, kept one column short of the width.
std::size_t columns_of(std::string_view text) {
    std::string ten;
    for (int i = 0; i < 10; ++i) {
        ten.append(text);
    }
    // The search can't start lower: under 20 columns the text is left unbroken, and the first try
    // would seem to fit.
    std::size_t width = 20;
    while (width < 200 && wrapped_lines(ten, width).find('\n') != std::string::npos) {
        ++width;
    }
    // Ten copies of a character two columns wide need 20 columns and so a window of 21, and (21 -
    // 1) / 10 is 2. At one column each they already fit at 20, where 19 / 10 rounds down to 1.
    return (width - 1) / 10;
}

// The first and the last character of each range that East Asian scripts
// draw two columns wide, and the ones just outside it.
TEST(Columns, WideCharactersTakeTwo) {
    const std::pair<char32_t, char32_t> wide[] = {{0x1100, 0x115F}, {0x2E80, 0xA4CF}, {0xAC00, 0xD7A3},
                                                  {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
                                                  {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD}};
    for (const auto& [first, last] : wide) {
        // The first element spells out `std::pair` so that the list's type can be deduced; the
        // bare braces after it convert to that type.
        for (const auto& [c, columns] : {std::pair{first - 1, 1u}, {first, 2u}, {last, 2u}, {last + 1, 1u}}) {
            EXPECT_EQ(columns_of(utf8_of(c)), columns) << std::hex << static_cast<unsigned long>(c);
        }
    }
    EXPECT_EQ(columns_of("abc"), 3u);
    EXPECT_EQ(columns_of("\xc3\xa9"), 1u);
    EXPECT_EQ(columns_of("\xe4\xb8\x80"), 2u);
    EXPECT_EQ(columns_of("\xf0\xa0\x80\x80"), 2u);  // U+20000
    EXPECT_EQ(columns_of("\xff"), 1u);              // shown in its place as one
}

}  // namespace
}  // namespace s3unpack::testing
