// Unit tests of the entry-name rules: which names may be written, as files
// inside the working directory, under the POSIX and under the Windows rules.
#include <gtest/gtest.h>

#include <string_view>

#include "package/name_rules.h"

namespace s3unpack {
namespace {

// Every name is judged under both rule sets, and no row is refused by POSIX yet allowed by
// Windows: the Windows rules only take names away. A backslash counts differently by rule. Under
// POSIX it still separates parts when looking for a parent folder, so "..\x" is refused, but it
// does not make a name a folder, so "sub\" is allowed. A drive letter is refused by both only at
// the start of the name: "C:x" fails both, while "sub/c:/x" fails only on Windows, for its colon.
TEST(MayWriteName, KeepsEveryNameInsideTheWorkingDirectoryUnderBothRuleSets) {
    // Each name with its verdict under the POSIX and under the Windows rules.
    struct Row {
        // A view, so that a row can end before its literal does. The last row shows 9 of 11 bytes:
        // a check that read on would meet the two bytes of another letter, which are not part of
        // the name.
        std::string_view name;
        bool posix;
        bool windows;
        // Only printed when an expectation fails; it has no part in the verdict.
        const char* reason;
    };
    // A hex escape takes in every hex digit after it, so the C1 row splits its literal: joined,
    // "\x9B" and "2J.png" would begin with the escape \x9B2, too large for a byte. "a\001b" is
    // octal for the same reason, as octal stops after three digits. The UTF-8 rows sit in pairs
    // around limits: ED 9F BF is U+D7FF and allowed, ED A0 80 would be U+D800 and is refused; F4
    // 8F BF BF is U+10FFFF, F4 90 80 80 would be U+110000. C0 AF would decode to 0x2F, the slash,
    // which must not slip in under another spelling.
    const Row rows[] = {
        {"a.package", true, true, "plain name"},
        {"sub/a.package", true, true, "subfolder"},
        {"sub\\a.package", true, true, "subfolder, backslash"},
        {"..a", true, true, "dots begin a longer component"},
        {"a..b", true, true, "dots inside a component"},
        {"./a", true, true, "current folder"},
        {"sub//a", true, true, "doubled separator"},

        // Names of a folder rather than a file.
        {"", false, false, "empty name"},
        {".", false, false, "the working directory"},
        {"./.", false, false, "the working directory, twice"},
        {"sub/", false, false, "a folder, slash last"},
        {"sub/.", false, false, "a folder, dot last"},
        {"sub\\", true, false, "backslash last: a plain name on POSIX, a folder on Windows"},
        {"sub\\.", true, false, "backslash and dot last"},
        {"1:x", true, false, "a digit is not a drive letter, but a colon names a stream on Windows"},
        {"@:x", true, false, "the byte before A is not a drive letter"},
        {"[:x", true, false, "the byte after Z is not a drive letter"},
        {"`:x", true, false, "the byte before a is not a drive letter"},
        {"{:x", true, false, "the byte after z is not a drive letter"},
        {"..", false, false, "parent"},
        {"../x", false, false, "parent, slash"},
        {"..\\x", false, false, "parent, backslash"},
        {"a/../../x", false, false, "parent in the middle"},
        {"a\\..\\x", false, false, "parent in the middle, backslash"},
        {"a/..", false, false, "parent at the end"},
        {"a//..", false, false, "parent after an empty part"},
        {"../", false, false, "parent, then nothing"},
        {"a/b\\..", false, false, "mixed separators"},
        {"/abs", false, false, "leading slash"},
        {"\\abs", false, false, "leading backslash"},
        {"\\\\server\\share\\x", false, false, "UNC path"},
        {"//server/share/x", false, false, "UNC path, slashes"},
        {"C:x", false, false, "drive-relative"},
        {"c:\\x", false, false, "drive-absolute"},
        {"z:/x", false, false, "drive, slash"},
        {"A:x", false, false, "the first drive letter"},
        {"a:x", false, false, "the first drive letter, lower case"},
        {"Z:x", false, false, "the last drive letter"},
        {"C:", false, false, "a drive alone"},
        {"c:", false, false, "a drive alone, lower case"},
        {"c:/", false, false, "a drive as the folder part"},
        {"C:sub/x", false, false, "drive-relative, in a folder"},
        {"sub/c:/x", true, false, "a drive letter in a later folder part is a plain name, a stream on Windows"},
        {"sub/c:", true, false, "a drive letter as the last part"},

        // Names that Windows stores under another name, or not as a file.
        {"foo.", true, false, "trailing dot is dropped"},
        {"foo ", true, false, "trailing space is dropped"},
        {"a..", true, false, "trailing dots"},
        {"...", true, false, "three dots"},
        {"sub./x", true, false, "trailing dot in a folder"},
        {"sub /x", true, false, "trailing space in a folder"},
        {"foo:bar", true, false, "alternate data stream"},
        {"a.package:x", true, false, "stream of another file"},
        {"a.package::$DATA", true, false, "the unnamed data stream"},
        {"ab:c", true, false, "colon after more than a drive letter"},
        {"a\"b", true, false, "quote"},
        {"a*b", true, false, "asterisk"},
        {"a<b", true, false, "less-than"},
        {"a>b", true, false, "greater-than"},
        {"a?b", true, false, "question mark"},
        {"a|b", true, false, "bar"},
        {"a\001b", true, false, "control byte 1"},
        {"a\tb", true, false, "tab"},
        {"a\x1f", true, false, "control byte 31"},
        {"nul", true, false, "device"},
        {"NUL", true, false, "device, upper case"},
        {"con", true, false, "console"},
        {"aux", true, false, "device"},
        {"PrN", true, false, "printer, mixed case"},
        {"CONIN$", true, false, "console input"},
        {"conout$.txt", true, false, "console output with an extension"},
        {"COM1", true, false, "serial port"},
        {"com9", true, false, "last serial port"},
        {"LPT1", true, false, "parallel port"},
        {"lpt9.package", true, false, "parallel port with an extension"},
        {"COM\xC2\xB9", true, false, "superscript one"},
        {"lpt\xC2\xB2.png", true, false, "superscript two"},
        {"Com\xC2\xB3", true, false, "superscript three"},
        {"NUL.txt", true, false, "device with an extension"},
        {"nul.package", true, false, "device with the package extension"},
        {"nul.tar.gz", true, false, "device with two extensions"},
        {"NUL .txt", true, false, "device, spaces before the dot"},
        {"sub/NUL", true, false, "device in a folder"},
        {"nul/x", true, false, "device as a folder"},

        // Look-alikes that Windows stores as they are.
        {"bar.com9", true, true, "device name after the dot"},
        {"com11", true, true, "two digits"},
        {"COM", true, true, "no digit"},
        {"COM0", true, true, "zero is no port"},
        {"com\xC2\xB4", true, true, "not a superscript digit"},
        {"nul1", true, true, "longer than a device"},
        {"CONFIG.package", true, true, "begins with CON"},
        {"console.png", true, true, "begins with CON"},
        {".hidden", true, true, "leading dot"},
        {" leading.png", true, true, "leading space"},
        {"a\x7f.png", true, true, "DEL: Windows refuses only the controls below 0x20"},
        {"a\xC2\x9B" "2J.png", true, true, "a C1 control (CSI)"},
        {"a\xE2\x80\xA8\xE2\x80\xAE.png", true, true, "a line separator and a right-to-left override"},
        {"caf\xC3\xA9.package", true, true, "UTF-8 letters"},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD", true, true, "UTF-8 of three and four bytes"},
        {"\xF4\x8F\xBF\xBF", true, true, "the last code point"},
        {"\xED\x9F\xBF", true, true, "the last code point before the surrogates"},

        // Bytes that are not UTF-8: Windows has no name that is the one reported.
        {"caf\xE9.package", true, false, "Latin-1"},
        {"\xC3", true, false, "a sequence cut short"},
        {"\xC3(", true, false, "a continuation byte missing"},
        {"\x80", true, false, "a stray continuation byte"},
        {"\xC0\xAF", true, false, "an overlong slash"},
        {"\xE0\x80\xAF", true, false, "an overlong slash of three bytes"},
        {"\xF0\x80\x80\xAF", true, false, "an overlong slash of four bytes"},
        {"\xED\xA0\x80", true, false, "a surrogate"},
        {"\xF4\x90\x80\x80", true, false, "past U+10FFFF"},
        {"\xF5\x80\x80\x80", true, false, "a lead byte past U+10FFFF"},
        {"\xFF", true, false, "never in UTF-8"},
        {"sub\xE9/a.package", true, false, "Latin-1 in a folder part"},
        // A name is a view of the manifest, cut where the bytes go on.
        {std::string_view("a.package\xC3\xA9", 9), true, true, "UTF-8 checked to the name's end, not past it"},
    };
    // EXPECT rather than ASSERT lets the loop go on after a failure, so one run shows every wrong
    // row.
    for (const Row& row : rows) {
        // The rule set is an argument, not the system the test was built for, so both verdicts are
        // checked on every platform. The reason in the message identifies rows whose name prints
        // as nothing or as control bytes, such as the empty name.
        EXPECT_EQ(may_write_name(row.name, NameRules::posix), row.posix)
            << "POSIX: " << row.name << " (" << row.reason << ")";
        EXPECT_EQ(may_write_name(row.name, NameRules::windows), row.windows)
            << "Windows: " << row.name << " (" << row.reason << ")";
    }
}

// Names of one file resolve to one path, each system by its own
// separators: what tells a name written again in a run from a new one.
TEST(ResolvedPath, GivesEveryNameOfAFileOnePath) {
    // Holds the path expected under each rule set instead of a verdict. No row has a ".." part,
    // since the test above expects such names to be refused under both.
    struct Row {
        std::string_view name;
        // Only the slash separates here. ".\sub\\a" therefore is a single part, which is not ".",
        // and comes back unchanged.
        std::string_view posix;
        // Both separators split the name and the parts are joined with a slash, so ".\sub\\a"
        // falls into ".", "sub", an empty part and "a", and becomes "sub/a".
        std::string_view windows;
    };
    // "sub/.x/a" guards against dropping a part that merely begins with a dot, and "Sofa.package"
    // against lower-casing: its capital stays even under the Windows rules. A caller that needs
    // names differing only in case to count as one file cannot rely on this result alone.
    const Row rows[] = {
        {"a.package", "a.package", "a.package"},
        {"./a.package", "a.package", "a.package"},
        {"sub//./a", "sub/a", "sub/a"},
        {"sub\\a", "sub\\a", "sub/a"},
        {".\\sub\\\\a", ".\\sub\\\\a", "sub/a"},
        {"sub/.x/a", "sub/.x/a", "sub/.x/a"},
        {"Sofa.package", "Sofa.package", "Sofa.package"},
    };
    // Two spellings are the same file when their results are equal, so each row is compared with
    // the exact text expected: "a.package" and "./a.package" must both give "a.package".
    for (const Row& row : rows) {
        EXPECT_EQ(resolved_path(row.name, NameRules::posix), row.posix) << row.name;
        // Differs from the POSIX result only in the two rows with backslashes; for the others,
        // both columns hold the same path.
        EXPECT_EQ(resolved_path(row.name, NameRules::windows), row.windows) << row.name;
    }
}

}  // namespace
}  // namespace s3unpack
