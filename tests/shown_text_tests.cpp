// How the report and the window show text from outside: control characters
// written out, every other byte as it is.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "package/report_lines.h"
#include "package/shown_text.h"
#include "usage_text.h"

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
        // The characters that end a line for some viewers (U+2028, U+2029)
        // or turn text around for a reader (the bidirectional controls
        // U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069).
        {"\xD8\x9C \xE2\x80\x8E\xE2\x80\x8F \xE2\x80\xA8\xE2\x80\xA9 "
         "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE "
         "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
         "\\xd8\\x9c \\xe2\\x80\\x8e\\xe2\\x80\\x8f \\xe2\\x80\\xa8\\xe2\\x80\\xa9 "
         "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad\\xe2\\x80\\xae "
         "\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9"},
        {"/\xE2\x80\xAE!sseccus", "/\\xe2\\x80\\xae!sseccus"},  // a right-to-left override
        // Their neighbours are shown as they are: U+061B and U+061D, U+200D
        // (a joiner in emoji) and U+2010, U+2027 and U+202F, U+2065 and
        // U+206A; and a four-byte character.
        {"\xD8\x9B\xD8\x9D \xE2\x80\x8D\xE2\x80\x90 \xE2\x80\xA7\xE2\x80\xAF "
         "\xE2\x81\xA5\xE2\x81\xAA \xF0\x9F\x98\x80",
         "\xD8\x9B\xD8\x9D \xE2\x80\x8D\xE2\x80\x90 \xE2\x80\xA7\xE2\x80\xAF "
         "\xE2\x81\xA5\xE2\x81\xAA \xF0\x9F\x98\x80"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(shown(row.text), row.shown) << ::testing::PrintToString(std::string(row.text));
    }
}

// Every line that carries outside text shows it the same way, so that no
// path or program name can forge a report line or send a terminal command.
TEST(ReportLines, ShowOutsideTextWrittenOut) {
    const std::string_view forged = "not\nExtracting fake.package...success!\x1b[2J\x9b" "2J\xE2\x80\xA8\xE2\x80\xAE";
    const std::string shown_forged =
        "not\\nExtracting fake.package...success!\\x1b[2J\\x9b2J\\xe2\\x80\\xa8\\xe2\\x80\\xae";
    EXPECT_EQ(unreadable_line(forged), "Couldn't stat " + shown_forged + "\n");
    EXPECT_EQ(not_a_package_line(forged), shown_forged + ": Not a Sims3Pack?\n");
    EXPECT_EQ(usage_line(std::string(forged).c_str()), testing::usage_of(shown_forged));
    std::string progress = "old text";
    compose_progress(progress, forged);
    EXPECT_EQ(progress, "Extracting " + shown_forged + "...");
    EXPECT_EQ(usage_line(nullptr), testing::usage_of("s3unpack"));
    EXPECT_EQ(usage_line(""), testing::usage_of("s3unpack"));
}

}  // namespace
}  // namespace s3unpack
