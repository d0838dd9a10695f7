// How the report and the window show text from outside: control characters
// written out, every other byte as it is.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "package/report_lines.h"
#include "package/shown_text.h"

namespace s3unpack {
namespace {

TEST(ShownText, WritesOutControlCharactersAndNothingElse) {
    struct Row {
        std::string_view text;
        std::string_view shown;
    };
    const Row rows[] = {
        {"0x0123456789abcdef.package", "0x0123456789abcdef.package"},  // an ordinary name, unchanged
        {"caf\xC3\xA9 \xE2\x98\x83.package", "caf\xC3\xA9 \xE2\x98\x83.package"},  // UTF-8, unchanged
        {"sub\\a b.png", "sub\\a b.png"},    // a backslash and a space are printable
        {"a\nb", "a\\nb"},
        {"a\r\n", "a\\r\\n"},
        {"\ta", "\\ta"},
        {"\x1b[2J", "\\x1b[2J"},             // an escape sequence
        {"\x7f", "\\x7f"},                   // DEL
        {std::string_view("a\0b", 3), "a\\x00b"},
        {"\x01\x1f", "\\x01\\x1f"},
        {"\x20~", " ~"},                     // the first and last printable bytes
        {"", ""},
        // C1 controls: an 8-bit terminal takes a raw byte 0x80 to 0x9F for
        // one (0x9B starts a command like ESC [), a UTF-8 terminal U+0080
        // to U+009F.
        {"\x9b" "2J", "\\x9b2J"},
        {"\x80\x9f", "\\x80\\x9f"},
        {"a\xC2\x9B" "2J", "a\\xc2\\x9b2J"},
        {"\xC2\x80\xC2\x9F", "\\xc2\\x80\\xc2\\x9f"},
        // Bytes 0x80 to 0x9F inside well-formed characters are shown as
        // they are: the C2 A0 of a no-break space, the 82 of a euro sign.
        {"\xC2\xA0\xE2\x82\xAC", "\xC2\xA0\xE2\x82\xAC"},
        // Outside UTF-8 the other high bytes are shown as they are: Latin-1
        // letters, and the lead byte of a character cut short.
        {"caf\xE9 \xA0\xFF", "caf\xE9 \xA0\xFF"},
        {"\xC2", "\xC2"},
        {std::string_view("\xC2\x9B", 1), "\xC2"},  // the text ends at its lead byte, whatever follows in memory
        {"\xE2\x82", "\xE2\\x82"},           // a lead byte cut short, then a lone 0x82
        {"\xC0\x80", "\xC0\\x80"},           // an overlong form is no character
    };
    for (const Row& row : rows) {
        EXPECT_EQ(shown(row.text), row.shown) << ::testing::PrintToString(std::string(row.text));
    }
}

// Every line that carries outside text shows it the same way, so that no
// path or program name can forge a report line or send a terminal command.
TEST(ReportLines, ShowOutsideTextWrittenOut) {
    const std::string_view forged = "not\nExtracting fake.package...success!\x1b[2J\x9b" "2J";
    const std::string shown_forged = "not\\nExtracting fake.package...success!\\x1b[2J\\x9b2J";
    EXPECT_EQ(unreadable_line(forged), "Couldn't stat " + shown_forged + "\n");
    EXPECT_EQ(not_a_package_line(forged), shown_forged + ": Not a Sims3Pack?\n");
    EXPECT_EQ(usage_line(std::string(forged).c_str()), "usage: " + shown_forged + " a.Sims3Pack [b.Sims3Pack ...]\n");
    std::string progress = "old text";
    compose_progress(progress, forged);
    EXPECT_EQ(progress, "Extracting " + shown_forged + "...");
    EXPECT_EQ(usage_line(nullptr), "usage: s3unpack a.Sims3Pack [b.Sims3Pack ...]\n");
    EXPECT_EQ(usage_line(""), "usage: s3unpack a.Sims3Pack [b.Sims3Pack ...]\n");
}

}  // namespace
}  // namespace s3unpack
