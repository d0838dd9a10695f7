// How the report shows a name: control bytes written out, every other byte
// as it is.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "package/shown_name.h"

namespace s3unpack {
namespace {

TEST(ShownName, WritesOutControlBytesAndNothingElse) {
    struct Row {
        std::string_view name;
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
        {"\x80\xff", "\x80\xff"},            // bytes above 0x7F pass, valid UTF-8 or not
        {"", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(shown_name(row.name), row.shown) << ::testing::PrintToString(std::string(row.name));
    }
}

}  // namespace
}  // namespace s3unpack
