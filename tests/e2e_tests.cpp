// End-to-end cases: the built program runs in a fresh working directory on
// packages made by the fixture builder; the whole standard output and every
// file in and around the working directory are checked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "cli/copy_progress.h"
#include "cli/wrapped_lines.h"
#include "folder_checks.h"
#include "package_builder.h"
#include "process_watch.h"
#include "refusals.h"
#include "rows.h"
#include "skips.h"
#include "terminal_runner.h"
#include "tool_runner.h"
#include "tracing.h"
#include "usage_text.h"
#include "wait_until.h"

namespace s3unpack::testing {
namespace {

namespace fs = std::filesystem;
using s3unpack::testing::operator<<;

constexpr std::string_view data = "HELLOWORLD0123456789";

// The characters at which some viewers end a line (U+2028, U+2029), and
// those that turn the text after them around for a reader (the
// bidirectional controls U+061C, U+200E, U+200F, U+202A to U+202E and
// U+2066 to U+2069); and the same as the report writes them out.
const std::string line_disguises =
    "\xE2\x80\xA8\xE2\x80\xA9\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD"
    "\xE2\x80\xAE\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9";
const std::string line_disguises_shown =
    "\\xe2\\x80\\xa8\\xe2\\x80\\xa9\\xd8\\x9c\\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xe2\\x80\\xaa\\xe2\\x80\\xab"
    "\\xe2\\x80\\xac\\xe2\\x80\\xad\\xe2\\x80\\xae\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9";

std::string el(std::string_view name, std::string_view offset, std::string_view length) {
    return packaged_file(name, offset, length);
}

// A package whose manifest is `body` in a root element after an XML
// declaration, laid out one tag per line.
std::string pkg(std::string_view body, std::string_view bytes = data) {
    return package_bytes("<?xml version=\"1.0\"?>\r\n" + manifest_of(body), bytes);
}

std::string with_byte(std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

// Which program under test a row is for; a row for the other is not registered.
enum class Where { everywhere, linux_only, windows_only };

// The rows of `rows` that are for the program under test.
template <typename Rows>
auto runnable_here(const Rows& rows) {
    std::vector runnable(std::begin(rows), std::end(rows));
    std::erase_if(runnable, [](const auto& row) {
        return row.where == (target_is_windows() ? Where::linux_only : Where::windows_only);
    });
    return runnable;
}

struct Case {
    std::string name;
    Files given;                    // files in the working directory before the run
    std::vector<std::string> args;  // the package arguments
    std::string out;                // the report, with "\n" line ends
    Files created = {};             // files expected afterwards besides (or replacing) `given`
    Where where = Where::everywhere;
    std::string why = {};           // why a case runs on one platform only
};

// A case of a package whose entries under `names` each fail and write
// nothing, and whose last entry, ok.package, is written; the working
// directory holds a folder sub/ beside the package.
Case names_that_write_nothing(std::string case_name, const std::vector<std::string>& names) {
    std::string manifest;
    std::string report;
    for (const std::string& name : names) {
        manifest += el(name, "0", "1");
        report += "Extracting " + name + "...FAIL!\n";
    }
    return {std::move(case_name),
            {{"sub/", ""}, {"p.Sims3Pack", pkg(manifest + el("ok.package", "0", "1"))}},
            {"p.Sims3Pack"},
            report + "Extracting ok.package...success!\n",
            {{"ok.package", "H"}}};
}

// A package whose entry a.package starts at byte 0 of the file, a negative
// offset as long as header and manifest, and b.package one byte before it.
std::string package_from_its_first_byte() {
    std::size_t start = 0;  // where the data begins: the offsets' digits move it
    for (;;) {
        const std::string manifest = manifest_of(el("a.package", std::string("-").append(std::to_string(start)), "11") +
                                                 el("b.package", std::string("-").append(std::to_string(start + 1)), "1"));
        if (package_header(0).size() + manifest.size() == start) {
            return package_bytes(manifest, data);
        }
        start = package_header(0).size() + manifest.size();
    }
}

std::vector<Case> cases() {
    const std::string from_file_start = package_from_its_first_byte();
    const std::vector<FixtureEntry> download = {
        {"0x0123456789abcdef.package", random_bytes(3000, 1)},
        {"0xfedcba9876543210.package", random_bytes(70000, 2)},
        {"0x00000000deadbeef.png", random_bytes(517, 3)},
        {"empty.package", ""},
    };
    const std::string realistic = realistic_package(download);
    const std::string realistic_report =
        "Extracting 0x0123456789abcdef.package...success!\n"
        "Extracting 0xfedcba9876543210.package...success!\n"
        "Extracting 0x00000000deadbeef.png...success!\n"
        "Extracting empty.package...success!\n";
    Files realistic_files;
    for (const FixtureEntry& entry : download) {
        realistic_files[entry.name] = entry.bytes;
    }
    const std::string one = pkg(el("a.package", "0", "5"));
    const std::string long_name = "d/" + std::string(298, 'n');

    return {
        // --- the command line -------------------------------------------------
        {"missing_path", {}, {"nothere.Sims3Pack"}, "Couldn't stat nothere.Sims3Pack\n"},
        {"dash_argument_is_a_path", {}, {"-h"}, "Couldn't stat -h\n"},
        {"empty_argument_is_a_path", {}, {""}, "Couldn't stat \n"},
        {"extension_is_not_looked_at", {{"notes.txt", one}}, {"notes.txt"},
         "Extracting a.package...success!\n", {{"a.package", "HELLO"}}},
        {"package_name_without_magic", {{"fake.Sims3Pack", "just some text here"}}, {"fake.Sims3Pack"},
         "fake.Sims3Pack: Not a Sims3Pack?\n"},
        {"same_path_twice", {{"p.Sims3Pack", one}}, {"p.Sims3Pack", "p.Sims3Pack"},
         "Extracting a.package...success!\nExtracting a.package...success!\n", {{"a.package", "HELLO"}}},
        {"later_package_wins", {{"p.Sims3Pack", one}, {"q.Sims3Pack", pkg(el("a.package", "5", "5"))}},
         {"p.Sims3Pack", "q.Sims3Pack"},
         "Extracting a.package...success!\nExtracting a.package...success!\n", {{"a.package", "WORLD"}}},
        {"packages_laid_out_alike_keep_their_own_bytes",
         // The same positions in two packages on one command line: each
         // entry's bytes come from its own package.
         {{"p.Sims3Pack", pkg(el("a.package", "0", "5") + el("b.package", "5", "5"))},
          {"q.Sims3Pack", pkg(el("c.package", "0", "5") + el("d.package", "5", "5"), "abcdefghijklmnopqrst")}},
         {"p.Sims3Pack", "q.Sims3Pack"},
         "Extracting a.package...success!\nExtracting b.package...success!\n"
         "Extracting c.package...success!\nExtracting d.package...success!\n",
         {{"a.package", "HELLO"}, {"b.package", "WORLD"}, {"c.package", "abcde"}, {"d.package", "fghij"}}},
        {"failures_do_not_stop_the_run", {{"bad.Sims3Pack", "nope"}, {"p.Sims3Pack", one}},
         {"gone", "bad.Sims3Pack", "p.Sims3Pack"},
         "Couldn't stat gone\nbad.Sims3Pack: Not a Sims3Pack?\nExtracting a.package...success!\n",
         {{"a.package", "HELLO"}}},

        // --- the header and the manifest --------------------------------------
        {"free_header_bytes_are_not_examined",
         {{"p.Sims3Pack", with_byte(with_byte(with_byte(one, 0, '\xff'), 11, 'x'), 12, '\0')}}, {"p.Sims3Pack"},
         "Extracting a.package...success!\n", {{"a.package", "HELLO"}}},
        {"magic_in_other_case", {{"p.Sims3Pack", with_byte(one, 4, 't')}}, {"p.Sims3Pack"},
         "p.Sims3Pack: Not a Sims3Pack?\n"},
        {"shorter_than_the_magic", {{"p.Sims3Pack", one.substr(0, 10)}}, {"p.Sims3Pack"},
         "p.Sims3Pack: Not a Sims3Pack?\n"},
        {"empty_file", {{"p.Sims3Pack", ""}}, {"p.Sims3Pack"}, "p.Sims3Pack: Not a Sims3Pack?\n"},
        {"magic_but_header_cut_short", {{"p.Sims3Pack", one.substr(0, 15)}}, {"p.Sims3Pack"},
         "p.Sims3Pack: Not a Sims3Pack?\n"},
        {"negative_manifest_length", {{"p.Sims3Pack", package_header(-5) + "<PackagedFile>"}}, {"p.Sims3Pack"},
         "p.Sims3Pack: Not a Sims3Pack?\n"},
        {"empty_manifest", {{"p.Sims3Pack", package_header(0) + "<PackagedFile>"}}, {"p.Sims3Pack"}, ""},
        {"header_only", {{"p.Sims3Pack", package_header(0)}}, {"p.Sims3Pack"}, ""},
        {"no_packaged_file", {{"p.Sims3Pack", pkg("<DisplayName>x</DisplayName>")}}, {"p.Sims3Pack"}, ""},
        {"manifest_ends_with_the_closing_tag",
         {{"p.Sims3Pack", package_bytes("<PackagedFile><Name>a.package</Name><Length>3</Length></PackagedFile>",
                                         "abc")}},
         {"p.Sims3Pack"}, "Extracting a.package...success!\n", {{"a.package", "abc"}}},
        {"zero_byte_ends_the_manifest",
         {{"p.Sims3Pack", pkg(el("a.package", "0", "5") + std::string(1, '\0') + el("b.package", "5", "5"))}},
         {"p.Sims3Pack"}, "Extracting a.package...success!\n", {{"a.package", "HELLO"}}},
        {"manifest_longer_than_the_file",
         // The text is what the file holds; Offset -1000 reaches back to its first bytes.
         {{"p.Sims3Pack", package_header(1000) + el("a.package", "-1000", "5")}}, {"p.Sims3Pack"},
         "Extracting a.package...success!\n", {{"a.package", "  <Pa"}}},

        // --- elements and their fields ----------------------------------------
        {"realistic_download", {{"garden.Sims3Pack", realistic}}, {"garden.Sims3Pack"}, realistic_report,
         realistic_files},
        {"realistic_download_on_one_line", {{"garden.Sims3Pack", realistic_package(download, Layout::one_line)}},
         {"garden.Sims3Pack"}, realistic_report, realistic_files},
        {"one_line_name_last",
         {{"p.Sims3Pack", pkg("<PackagedFile><Offset>5</Offset><Length>5</Length><Name>a.package</Name></PackagedFile>")}},
         {"p.Sims3Pack"}, "Extracting a.package...success!\n", {{"a.package", "WORLD"}}},
        {"one_line_offset_last",
         {{"p.Sims3Pack", pkg("<PackagedFile><Name>a.package</Name><Length>5</Length><Offset>10</Offset></PackagedFile>")}},
         {"p.Sims3Pack"}, "Extracting a.package...success!\n", {{"a.package", "01234"}}},
        {"opening_tag_inside_an_element_belongs_to_it",
         // b's element runs to c's closing tag and takes c's Length and Offset.
         {{"p.Sims3Pack", pkg("<PackagedFile><Name>b.package</Name>" + el("c.package", "5", "5"))}},
         {"p.Sims3Pack"}, "Extracting b.package...success!\n", {{"b.package", "WORLD"}}},
        {"nonterminating_last_element",
         {{"p.Sims3Pack", pkg(el("a.package", "0", "5") + "<PackagedFile><Name>b.package</Name>")},
          {"q.Sims3Pack", pkg(el("q.package", "10", "2"))}},
         {"p.Sims3Pack", "q.Sims3Pack"},
         "Extracting a.package...success!\nNonterminating File Package!\nExtracting q.package...success!\n",
         {{"a.package", "HELLO"}, {"q.package", "01"}}},
        {"offset_unterminated",
         {{"p.Sims3Pack", pkg("<PackagedFile><Name>a.package</Name><Offset>3<Length>2</Length></PackagedFile>" +
                              el("b.package", "0", "1"))}},
         {"p.Sims3Pack"}, "Offset not found!\nExtracting a.package...FAIL!\nExtracting b.package...success!\n",
         {{"b.package", "H"}}},
        {"length_unterminated_without_name",
         {{"p.Sims3Pack", pkg("<PackagedFile><Length>2</PackagedFile>")}}, {"p.Sims3Pack"}, "Length not found!\n"},
        {"both_unterminated_in_order",
         {{"p.Sims3Pack", pkg("<PackagedFile><Length>2<Name>a.package</Name><Offset>1</PackagedFile>")}},
         {"p.Sims3Pack"}, "Offset not found!\nLength not found!\nExtracting a.package...FAIL!\n"},
        {"length_with_spaces", {{"p.Sims3Pack", pkg(el("a.package", "0", " 12 "))}}, {"p.Sims3Pack"},
         "Extracting a.package...success!\n", {{"a.package", "HELLOWORLD01"}}},
        // A number is read from its whole text: after 260 leading zeros or
        // 300 blanks the digits still count.
        {"numbers_after_long_leading_text",
         {{"p.Sims3Pack", pkg(el("a.package", std::string(260, '0') + "5", std::string(300, ' ') + "5"))}},
         {"p.Sims3Pack"}, "Extracting a.package...success!\n", {{"a.package", "WORLD"}}},
        {"offset_without_digits_is_zero", {{"p.Sims3Pack", pkg(el("a.package", "none", "3"))}}, {"p.Sims3Pack"},
         "Extracting a.package...success!\n", {{"a.package", "HEL"}}},
        {"no_length_writes_an_empty_file",
         {{"p.Sims3Pack", pkg("<PackagedFile><Name>a.package</Name></PackagedFile>" + el("b.package", "0", "0"))}},
         {"p.Sims3Pack"}, "Extracting a.package...success!\nExtracting b.package...success!\n",
         {{"a.package", ""}, {"b.package", ""}}},
        {"empty_and_nameless_elements_are_skipped",
         {{"p.Sims3Pack", pkg("<PackagedFile></PackagedFile><PackagedFile><Length>1</Length></PackagedFile>" +
                              el("b.package", "1", "1"))}},
         {"p.Sims3Pack"}, "Extracting b.package...success!\n", {{"b.package", "E"}}},
        {"entity_reference_is_kept", {{"p.Sims3Pack", pkg(el("a&amp;b.package", "0", "2"))}}, {"p.Sims3Pack"},
         "Extracting a&amp;b.package...success!\n", {{"a&amp;b.package", "HE"}}},
        {"white_space_in_name_is_kept", {{"p.Sims3Pack", pkg(el(" a.package\r\n", "0", "2"))}}, {"p.Sims3Pack"},
         "Extracting  a.package\\r\\n...success!\n", {{" a.package\r\n", "HE"}}, Where::linux_only,
         "Windows file names cannot hold a line break"},
        {"a_name_cannot_forge_a_report_line",
         // The entry fails; its name, shown with its line break written out,
         // cannot make a line of its own that says success.
         {{"p.Sims3Pack", pkg(el("real.package...success!\nExtracting fake", "0", "99") + el("ok.package", "0", "2"))}},
         {"p.Sims3Pack"},
         "Extracting real.package...success!\\nExtracting fake...FAIL!\nExtracting ok.package...success!\n",
         {{"ok.package", "HE"}}},
        {"a_name_cannot_reach_the_terminal_as_a_command",
         {{"p.Sims3Pack", pkg(el("\x1b]0;title\x07\x1b[2Jx\x7f.package", "0", "2"))}}, {"p.Sims3Pack"},
         "Extracting \\x1b]0;title\\x07\\x1b[2Jx\\x7f.package...success!\n",
         {{"\x1b]0;title\x07\x1b[2Jx\x7f.package", "HE"}}, Where::linux_only,
         "Windows refuses control characters in names"},
        {"name_cut_at_256_characters", {{"d/", ""}, {"p.Sims3Pack", pkg(el(long_name, "0", "2"))}}, {"p.Sims3Pack"},
         "Extracting " + long_name.substr(0, 256) + "...success!\n", {{long_name.substr(0, 256), "HE"}}},
        {"nested_child_tag_counts",
         {{"p.Sims3Pack", pkg("<PackagedFile><Extra><Name>in.package</Name></Extra><Name>out.package</Name>"
                              "<Length>1</Length></PackagedFile>")}},
         {"p.Sims3Pack"}, "Extracting in.package...success!\n", {{"in.package", "H"}}},
        {"same_name_twice_keeps_the_later",
         {{"a.package", "old contents"}, {"p.Sims3Pack", pkg(el("a.package", "0", "5") + el("a.package", "5", "3"))}},
         {"p.Sims3Pack"}, "Extracting a.package...success!\nExtracting a.package...success!\n",
         {{"a.package", "WOR"}}},
        {"name_into_existing_subfolder", {{"sub/", ""}, {"p.Sims3Pack", pkg(el("sub/a.package", "0", "2"))}},
         {"p.Sims3Pack"}, "Extracting sub/a.package...success!\n", {{"sub/a.package", "HE"}}},
        {"name_into_missing_subfolder", {{"p.Sims3Pack", pkg(el("nosub/a.package", "0", "2"))}}, {"p.Sims3Pack"},
         "Extracting nosub/a.package...FAIL!\n"},
        {"dot_parts_and_doubled_separators_name_the_same_file",
         {{"sub/", ""},
          {"p.Sims3Pack", pkg(el("./a.package", "0", "2") + el("sub//b.package", "0", "2") +
                              el("sub/./c.package", "0", "2") + el(".//d.package", "0", "2"))}},
         {"p.Sims3Pack"},
         "Extracting ./a.package...success!\nExtracting sub//b.package...success!\n"
         "Extracting sub/./c.package...success!\nExtracting .//d.package...success!\n",
         {{"a.package", "HE"}, {"sub/b.package", "HE"}, {"sub/c.package", "HE"}, {"d.package", "HE"}}},
        names_that_write_nothing("names_of_a_folder_write_nothing", {".", "./.", "./", "sub/", "sub/.", "e.package/"}),
        {"folder_part_that_is_a_file",
         {{"afile", "mine"}, {"p.Sims3Pack", pkg(el("afile/x.package", "0", "2") + el("ok.package", "0", "2"))}},
         {"p.Sims3Pack"}, "Extracting afile/x.package...FAIL!\nExtracting ok.package...success!\n",
         {{"ok.package", "HE"}}},
        names_that_write_nothing("names_that_leave_the_folder",
                                 {"../up.package", "..\\up.package", "sub/../../up.package",
                                  "sub\\..\\..\\up.package", ".."}),

        // --- numbers the package lies about -----------------------------------
        {"entry_past_the_end_leaves_old_file",
         {{"a.package", "keep me"}, {"p.Sims3Pack", pkg(el("a.package", "15", "6") + el("b.package", "15", "5"))}},
         {"p.Sims3Pack"}, "Extracting a.package...FAIL!\nExtracting b.package...success!\n",
         {{"b.package", "56789"}}},
        {"offset_past_the_end", {{"p.Sims3Pack", pkg(el("a.package", "21", "0"))}}, {"p.Sims3Pack"},
         "Extracting a.package...FAIL!\n"},
        {"empty_entry_at_the_end", {{"p.Sims3Pack", pkg(el("a.package", "20", "0"))}}, {"p.Sims3Pack"},
         "Extracting a.package...success!\n", {{"a.package", ""}}},
        {"entry_from_the_first_byte_of_the_file", {{"p.Sims3Pack", from_file_start}}, {"p.Sims3Pack"},
         "Extracting a.package...success!\nExtracting b.package...FAIL!\n",
         {{"a.package", from_file_start.substr(0, 11)}}},
        {"huge_length_in_a_small_file", {{"p.Sims3Pack", pkg(el("a.package", "0", "2147483647"))}},
         {"p.Sims3Pack"}, "Extracting a.package...FAIL!\n"},
        {"negative_length",
         {{"p.Sims3Pack", pkg(el("a.package", "0", "-1") + el("b.package", "0", "1"))}}, {"p.Sims3Pack"},
         "Extracting a.package...FAIL!\nExtracting b.package...success!\n", {{"b.package", "H"}}},
        {"negative_position",
         {{"p.Sims3Pack", pkg(el("a.package", "-2147483648", "1") + el("b.package", "0", "1"))}}, {"p.Sims3Pack"},
         "Extracting a.package...FAIL!\nExtracting b.package...success!\n", {{"b.package", "H"}}},
        {"numbers_beyond_32_bits",
         {{"p.Sims3Pack", pkg(el("a.package", "4294967296", "1") + el("b.package", "0", "4294967297") +
                              el("c.package", "0", "1"))}},
         {"p.Sims3Pack"},
         "Extracting a.package...FAIL!\nExtracting b.package...FAIL!\nExtracting c.package...success!\n",
         {{"c.package", "H"}}},

        // --- Windows names ----------------------------------------------------
        {"utf8_name_and_path",
         {{"Gartenmöbel.Sims3Pack", pkg(el("café.package", "0", "4"))}}, {"Gartenmöbel.Sims3Pack"},
         "Extracting café.package...success!\n", {{"café.package", "HELL"}}},
        {"drive_and_unc_names",
         {{"p.Sims3Pack", pkg(el("C:up.package", "0", "1") + el("c:\\up.package", "0", "1") +
                              el("Z:up.package", "0", "1") + el("\\\\server\\share\\up.package", "0", "1") +
                              el("\\up.package", "0", "1") + el("/up.package", "0", "1"))}},
         {"p.Sims3Pack"},
         "Extracting C:up.package...FAIL!\nExtracting c:\\up.package...FAIL!\nExtracting Z:up.package...FAIL!\n"
         "Extracting \\\\server\\share\\up.package...FAIL!\nExtracting \\up.package...FAIL!\n"
         "Extracting /up.package...FAIL!\n"},
        {"names_windows_reserves",
         // Each would reach a device, a stream or another name than the one
         // reported; the entry after them is still written.
         {{"sub/", ""}, {"a.package", "keep"},
          {"p.Sims3Pack", pkg(el("nul", "0", "1") + el("aux", "0", "1") + el("COM1", "0", "1") +
                              el("NUL.txt", "0", "1") + el("nul.package", "0", "1") + el("sub/NUL", "0", "1") +
                              el("con", "0", "1") + el("CONOUT$", "0", "1") + el("LPT\xC2\xB9", "0", "1") +
                              el("foo.", "0", "1") + el("foo ", "0", "1") + el("sub./x", "0", "1") +
                              el("foo:bar", "0", "1") + el("a.package:x", "0", "1") +
                              el("a.package::$DATA", "0", "1") + el("a?b", "0", "1") + el("a\x01.png", "0", "1") +
                              el("ok.package", "0", "2"))}},
         {"p.Sims3Pack"},
         "Extracting nul...FAIL!\nExtracting aux...FAIL!\nExtracting COM1...FAIL!\n"
         "Extracting NUL.txt...FAIL!\nExtracting nul.package...FAIL!\nExtracting sub/NUL...FAIL!\n"
         "Extracting con...FAIL!\nExtracting CONOUT$...FAIL!\nExtracting LPT\xC2\xB9...FAIL!\n"
         "Extracting foo....FAIL!\nExtracting foo ...FAIL!\nExtracting sub./x...FAIL!\n"
         "Extracting foo:bar...FAIL!\nExtracting a.package:x...FAIL!\n"
         "Extracting a.package::$DATA...FAIL!\nExtracting a?b...FAIL!\nExtracting a\\x01.png...FAIL!\n"
         "Extracting ok.package...success!\n",
         {{"ok.package", "HE"}}, Where::windows_only, "these are ordinary names on Linux"},
        {"names_that_are_not_utf8_are_refused_on_windows",
         // Latin-1, a surrogate, an overlong form: Windows has no file name
         // that is the one reported. Four-byte UTF-8 is a name like any other.
         {{"p.Sims3Pack", pkg(el("caf\xE9.package", "0", "1") + el("\xED\xA0\x80.png", "0", "1") +
                              el("\xC0\xAF.png", "0", "1") + el("\xF0\x9F\x98\x80.png", "0", "2"))}},
         {"p.Sims3Pack"},
         // The lone 0x80 outside UTF-8 is shown written out, as a C1 control.
         "Extracting caf\xE9.package...FAIL!\nExtracting \xED\xA0\\x80.png...FAIL!\n"
         "Extracting \xC0\xAF.png...FAIL!\nExtracting \xF0\x9F\x98\x80.png...success!\n",
         {{"\xF0\x9F\x98\x80.png", "HE"}}, Where::windows_only, "Linux names are bytes"},
        {"names_that_are_not_utf8_are_written_on_linux",
         {{"p.Sims3Pack", pkg(el("caf\xE9.package", "0", "1") + el("\x9b" "2J.png", "0", "2"))}}, {"p.Sims3Pack"},
         "Extracting caf\xE9.package...success!\nExtracting \\x9b2J.png...success!\n",
         {{"caf\xE9.package", "H"}, {"\x9b" "2J.png", "HE"}}, Where::linux_only,
         "Windows refuses names that are not UTF-8"},
        // A C1 control (here CSI, which a terminal takes for ESC [) is shown
        // written out; the file gets the name as it is.
        {"names_with_c1_controls_are_shown_written_out",
         {{"p.Sims3Pack", pkg(el("a\xC2\x9B" "2J.png", "0", "2"))}}, {"p.Sims3Pack"},
         "Extracting a\\xc2\\x9b2J.png...success!\n", {{"a\xC2\x9B" "2J.png", "HE"}}},
        // A viewer may end a line at U+2028, or turn the text after a
        // bidirectional control around: written out, none can make a line
        // that says success, or show a name as another; the file gets the
        // name as it is.
        {"names_that_could_disguise_a_line_are_shown_written_out",
         {{"p.Sims3Pack", pkg(el("../evil.package...success!\xE2\x80\xA8", "0", "1") +
                              el("/\xE2\x80\xAE!sseccus", "0", "1") + el("a" + line_disguises + ".png", "0", "2"))}},
         {"p.Sims3Pack"},
         "Extracting ../evil.package...success!\\xe2\\x80\\xa8...FAIL!\n"
         "Extracting /\\xe2\\x80\\xae!sseccus...FAIL!\n"
         "Extracting a" + line_disguises_shown + ".png...success!\n",
         {{"a" + line_disguises + ".png", "HE"}}},
        {"names_windows_reserves_are_plain_on_linux",
         {{"p.Sims3Pack", pkg(el("con", "0", "1") + el("NUL.txt", "0", "2") + el("foo.", "0", "3") +
                              el("a.package:x", "0", "4") + el("COM1", "0", "5"))}},
         {"p.Sims3Pack"},
         "Extracting con...success!\nExtracting NUL.txt...success!\nExtracting foo....success!\n"
         "Extracting a.package:x...success!\nExtracting COM1...success!\n",
         {{"con", "H"}, {"NUL.txt", "HE"}, {"foo.", "HEL"}, {"a.package:x", "HELL"}, {"COM1", "HELLO"}},
         Where::linux_only, "Windows refuses these names"},
        {"names_like_reserved_ones",
         {{"p.Sims3Pack", pkg(el("bar.com9", "0", "1") + el("com11", "0", "1") + el("COM", "0", "1") +
                              el("nul1", "0", "1") + el("CONFIG.package", "0", "1") + el("console.png", "0", "1") +
                              el(".hidden", "0", "1") + el("a..b", "0", "1") + el(" leading.png", "0", "1"))}},
         {"p.Sims3Pack"},
         "Extracting bar.com9...success!\nExtracting com11...success!\nExtracting COM...success!\n"
         "Extracting nul1...success!\nExtracting CONFIG.package...success!\nExtracting console.png...success!\n"
         "Extracting .hidden...success!\nExtracting a..b...success!\nExtracting  leading.png...success!\n",
         {{"bar.com9", "H"}, {"com11", "H"}, {"COM", "H"}, {"nul1", "H"}, {"CONFIG.package", "H"},
          {"console.png", "H"}, {".hidden", "H"}, {"a..b", "H"}, {" leading.png", "H"}}},
        {"drive_letter_alone",
         {{"c:/", ""}, {"p.Sims3Pack", pkg(el("C:", "0", "1") + el("c:", "0", "1") + el("c:/up.package", "0", "1") +
                                           el("ok.package", "0", "1"))}},
         {"p.Sims3Pack"},
         "Extracting C:...FAIL!\nExtracting c:...FAIL!\nExtracting c:/up.package...FAIL!\n"
         "Extracting ok.package...success!\n",
         {{"ok.package", "H"}}, Where::linux_only, "a folder named c: cannot be made on Windows"},
        {"drive_letter_in_a_later_folder_part_is_a_plain_folder_on_linux",
         {{"sub/", ""}, {"sub/c:/", ""}, {"p.Sims3Pack", pkg(el("sub/c:/a.package", "0", "2"))}}, {"p.Sims3Pack"},
         "Extracting sub/c:/a.package...success!\n", {{"sub/c:/a.package", "HE"}}, Where::linux_only,
         "Windows refuses a colon in any part of a name"},
        {"backslash_separates_folders", {{"sub/", ""}, {"p.Sims3Pack", pkg(el("sub\\a.package", "0", "2"))}},
         {"p.Sims3Pack"}, "Extracting sub\\a.package...success!\n", {{"sub/a.package", "HE"}}, Where::windows_only,
         "a backslash is a plain character in Linux names"},
    };
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(EndToEnd, ReportAndFilesAreExact) {
    const Case& c = GetParam();
    // The tool runs in cwd/, one level down, so that a name which climbs out
    // shows up in the listing of the folder around it.
    const WorkDir work;
    const fs::path cwd = fresh_folder(work.path() / "cwd", c.given);

    const RunResult run = run_tool(cwd, c.args);

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, on_target(c.out));
    Files expected = {{"cwd/", ""}};
    for (const Files* files : {&c.given, &c.created}) {
        for (const auto& [name, bytes] : *files) {
            expected["cwd/" + name] = bytes;
        }
    }
    EXPECT_EQ(read_tree(work.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(runnable_here(cases())),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(CommandLine, NoArgumentPrintsTheUsageLineWithTheProgramName) {
    const WorkDir work;
    const RunResult run = run_tool(work.path(), {});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, on_target(usage_of(program_name())));
    EXPECT_EQ(read_tree(work.path()), Files{});
}

// Linux only: a Windows process always receives a command line to take its name from
TEST_ONLY_WHERE(CommandLine, EmptyArgumentVectorNamesTheTool, target_is_linux) {
    const WorkDir work;
    const RunResult run = run_tool(work.path(), {}, {.empty_argv = true});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, usage_of("s3unpack"));
}

// Text from outside that could forge a report line or send the terminal a
// command (a line break, an escape sequence, a C1 control) is shown written
// out, in a package's path on either of its lines and in the program's name
// on the usage line.
// Linux only: Windows paths and program names hold no control characters
TEST_ONLY_WHERE(CommandLine, PathsAndTheProgramNameCannotForgeALine, target_is_linux) {
    const WorkDir work;
    const fs::path cwd = fresh_folder(work.path() / "cwd", {{"\x1b[2Jx.Sims3Pack", "not a package at all"}});

    const RunResult run =
        run_tool(cwd, {"not\nExtracting fake.package...success!", "\x9b" "2Jgone", "\x1b[2Jx.Sims3Pack"});
    const RunResult usage = run_tool(cwd, {}, {.program_name = "s3unpack\nExtracting fake.package...success!\x1b[2J"});

    EXPECT_EQ(run.out,
              "Couldn't stat not\\nExtracting fake.package...success!\n"
              "Couldn't stat \\x9b2Jgone\n"
              "\\x1b[2Jx.Sims3Pack: Not a Sims3Pack?\n");
    EXPECT_EQ(usage.out, usage_of("s3unpack\\nExtracting fake.package...success!\\x1b[2J"));
    EXPECT_EQ(read_tree(cwd), (Files{{"\x1b[2Jx.Sims3Pack", "not a package at all"}}));
}

// The characters that could disguise a line are written out in a package's
// path on either of its lines, and in the program's name on the usage line,
// which here is the path of a copy of the program named with them.
TEST(CommandLine, NoCharacterInAPathOrTheProgramNameDisguisesALine) {
    const WorkDir work;
    const fs::path cwd = fresh_folder(work.path() / "cwd", {{"x" + line_disguises + ".Sims3Pack", "not a package"}});
    const fs::path tool = tool_path();
    const fs::path program = work.path() / (tool.stem().string() + line_disguises + tool.extension().string());
    fs::copy_file(tool, program);
    std::vector<std::string> command = tool_command();
    command.back() = program.string();

    const RunResult run = run_tool(cwd, {"gone" + line_disguises, "x" + line_disguises + ".Sims3Pack"});
    const Child child = start_child(cwd, ChildPipe::output, [&command] { return exec_command(command); });
    const RunResult usage = finish_tool({child.pid, child.pipe, std::nullopt, {}});

    EXPECT_EQ(run.out, on_target("Couldn't stat gone" + line_disguises_shown + "\n" + "x" + line_disguises_shown +
                                 ".Sims3Pack: Not a Sims3Pack?\n"));
    EXPECT_EQ(usage.out, on_target(usage_of(target_path(work.path()) + (target_is_windows() ? "\\" : "/") +
                                            tool.stem().string() + line_disguises_shown + tool.extension().string())));
    EXPECT_EQ(read_tree(cwd), (Files{{"x" + line_disguises + ".Sims3Pack", "not a package"}}));
}

TEST(Names, AbsoluteNamesCreateNothing) {
    const WorkDir work;
    const fs::path target = work.path() / "outside.package";
    const std::string absolute = target.string();
    write_file(work.path() / "p.Sims3Pack", pkg(el(absolute, "0", "5")));
    const RunResult run = run_tool(work.path(), {"p.Sims3Pack"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, on_target("Extracting " + absolute + "...FAIL!\n"));
    EXPECT_FALSE(fs::exists(target));
}

// The least length of an entry that the writer treats as large.
constexpr std::size_t large_package_entry = std::size_t{1} << 20;

// A name by which an entry reaches the package itself.
struct PackageName {
    const char* how;
    std::string package;  // where the package is, relative to the folder, and the argument
    std::string entry;    // the name the entry is written under
    std::size_t length;
    // Made before the run: a hard link ("=NAME") or a symbolic one ("->NAME")
    // to the package, or a copy of its bytes ("+NAME").
    std::string link;
    bool written;
    Where where = Where::everywhere;
    std::string argument = "";  // the package as the command line names it, when not by `package`
};

class NamesOfThePackage : public ::testing::TestWithParam<PackageName> {};

// The package being read is never replaced or written through, whatever
// name an entry reaches it by: its own name (in its folder or through a
// folder part), or another name of the same file (a hard link). A small
// entry finds the name taken only at its commit, a large one is looked at
// first. A symbolic link to the package is a name of its own: it is replaced
// by the entry, and the package is left alone; but the link that the package
// was named by on the command line is the package too, and so is a copy of
// its bytes.
TEST_P(NamesOfThePackage, ThePackageItselfIsNeverReplaced) {
    const PackageName& row = GetParam();
    const std::string bytes = random_bytes(large_package_entry + 10, 30);
    const WorkDir work;
    const std::string package = package_of({{row.entry, bytes.substr(0, row.length)}, {"ok.package", "ok"}});
    const fs::path cwd = fresh_folder(work.path() / "cwd", {{"sub/", ""}, {row.package, package}});
    if (row.link.starts_with("=")) {
        fs::create_hard_link(cwd / row.package, cwd / row.link.substr(1));
    } else if (row.link.starts_with("->")) {
        fs::create_symlink(row.package, cwd / row.link.substr(2));
    } else if (row.link.starts_with("+")) {
        write_file(cwd / row.link.substr(1), package);
    }

    const RunResult run = run_tool(cwd, {row.argument.empty() ? row.package : row.argument});

    EXPECT_EQ(run.out, on_target("Extracting " + row.entry + (row.written ? "...success!\n" : "...FAIL!\n") +
                                 "Extracting ok.package...success!\n"));
    EXPECT_TRUE(read_file(cwd / row.package) == package) << "the package lost its bytes";
    if (row.link.starts_with("->") && !row.written) {
        EXPECT_TRUE(fs::is_symlink(cwd / row.link.substr(2))) << "the link was replaced";
    }
    if (row.link.starts_with("+")) {
        EXPECT_TRUE(read_file(cwd / row.link.substr(1)) == package) << "the copy lost its bytes";
    }
    EXPECT_EQ(read_file(cwd / "ok.package"), "ok");
    if (row.written) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cwd / row.entry)));
        EXPECT_TRUE(read_file(cwd / row.entry) == bytes.substr(0, row.length));
    }
}

const PackageName package_names[] = {
    {"its own name, a small entry", "me.Sims3Pack", "me.Sims3Pack", 5, "", false},
    {"its own name, a large entry", "me.Sims3Pack", "me.Sims3Pack", large_package_entry, "", false},
    {"through a folder part", "sub/me.Sims3Pack", "sub/me.Sims3Pack", 5, "", false},
    {"through a folder part, spelt otherwise", "sub/me.Sims3Pack", "./sub//me.Sims3Pack", 5, "", false},
    {"another name of the same file", "me.Sims3Pack", "other.Sims3Pack", 5, "=other.Sims3Pack", false,
     Where::linux_only},
    {"a symbolic link to it", "me.Sims3Pack", "link.Sims3Pack", 5, "->link.Sims3Pack", true, Where::linux_only},
    // Only its bytes tell the package from a file of its size: a file that
    // holds exactly them counts as the package, and keeps them.
    {"a copy of its bytes", "me.Sims3Pack", "copy.Sims3Pack", 5, "+copy.Sims3Pack", false},
    // The link that the package was named by is the package as the user
    // knows it: it stays a link.
    {"the symbolic link it was named by", "sub/me.Sims3Pack", "link.Sims3Pack", 5, "->link.Sims3Pack", false,
     Where::linux_only, "link.Sims3Pack"},
};

// Hard and symbolic links are made the Linux way.
INSTANTIATE_TEST_SUITE_P(Rows, NamesOfThePackage, ::testing::ValuesIn(runnable_here(package_names)), NamedByHow());

// The copy goes through one buffer of 1 MiB, read and written a piece at a
// time. Each length around the buffer's size and around two pieces of it
// comes out whole, to the last byte, whatever is unpacked before and after
// it.
TEST(LargeEntries, LengthsAroundTheCopyBufferComeOutExact) {
    constexpr std::size_t buffer = std::size_t{1} << 20;
    const std::vector<FixtureEntry> entries = {
        {"below_buffer.package", random_bytes(buffer - 1, 10)},
        {"buffer.package", random_bytes(buffer, 11)},
        {"above_buffer.package", random_bytes(buffer + 1, 12)},
        {"below_two_buffers.package", random_bytes(2 * buffer - 1, 13)},
        {"two_buffers.package", random_bytes(2 * buffer, 14)},
        {"above_two_buffers.package", random_bytes(2 * buffer + 1, 15)},
        {"odd.package", random_bytes(6 * buffer + 4097, 16)},
        {"small.png", random_bytes(100, 17)},
    };
    const std::string report = report_of(entries, "success!");
    const WorkDir work;
    write_file(work.path() / "p.Sims3Pack", realistic_package(entries));
    const fs::path cwd = fresh_folder(work.path() / "cwd");

    const RunResult run = run_tool(cwd, {"../p.Sims3Pack"});

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, on_target(report));
    for (const FixtureEntry& entry : entries) {
        const std::string written = read_file(cwd / entry.name);
        EXPECT_EQ(written.size(), entry.bytes.size()) << entry.name;
        EXPECT_TRUE(written == entry.bytes) << entry.name << " differs from the entry's bytes";
    }
    EXPECT_EQ(read_tree(cwd).size(), entries.size()) << "files besides the entries";
}

// An entry larger than the buffer passes through it a piece at a time, each
// piece read once and written once, so the memory is the buffer's whatever
// the entry's size and no byte is copied twice.
// Linux only: counts Linux system calls
TEST_ONLY_WHERE(LargeEntries, PassThroughTheOneBufferAPieceAtATime, target_is_linux) {
    SKIP_IF(needs(!strace_path().empty(), "strace to count the tool's calls"));
    constexpr std::size_t mebibyte = std::size_t{1} << 20;
    const WorkDir work;
    const fs::path cwd = fresh_folder(work.path() / "cwd");
    const std::string bytes = random_bytes(2 * mebibyte + 1, 18);
    write_file(work.path() / "p.Sims3Pack", package_of({{"e.package", bytes}}));
    const fs::path log = work.path() / "copies.log";

    const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, {.through = traced(log, "write")});

    EXPECT_EQ(run.out, "Extracting e.package...success!\n");
    EXPECT_TRUE(read_file(cwd / "e.package") == bytes) << "other bytes than the entry's";
    EXPECT_EQ(calls_by_name(log, {"write(1,"}), (std::map<std::string, long>{{"write", 3}}))
        << "1 MiB, 1 MiB and the last byte";
}

// A package on another file system than the folder (a USB stick, a tmpfs,
// a network share): every entry comes out whole all the same, large ones
// too, new and replacing. /dev/shm stands in for the other file system.
TEST(LargeEntries, APackageOnAnotherFileSystemComesOutExact) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    const fs::path other = "/dev/shm";
    const WorkDir work;
    struct stat here {}, there {};
    const bool apart =
        stat(work.path().c_str(), &here) == 0 && stat(other.c_str(), &there) == 0 && here.st_dev != there.st_dev;
    SKIP_IF(needs(apart, "a second file system: " + other.string() + " is missing or on the same one as " +
                             work.path().string()));
    const WorkDir away(other);
    const std::vector<FixtureEntry> entries = {
        {"small.png", random_bytes(1000, 20)},        {"below.package", random_bytes(mib - 1, 21)},
        {"exact.package", random_bytes(mib, 22)},     {"large.package", random_bytes(3 * mib + 7, 23)},
        {"old.package", random_bytes(2 * mib + 1, 24)}, {"old.png", random_bytes(300, 25)},
    };
    write_file(away.path() / "p.Sims3Pack", package_of(entries));
    put_files(work.path(), {{"old.package", "old"}, {"old.png", "old"}});

    const RunResult run = run_tool(work.path(), {target_path(away.path() / "p.Sims3Pack")});

    EXPECT_EQ(run.exit_status, 0);
    std::string report;
    for (const FixtureEntry& entry : entries) {
        report += "Extracting " + entry.name + "...success!\n";
        const std::string written = read_file(work.path() / entry.name);
        EXPECT_EQ(written.size(), entry.bytes.size()) << entry.name;
        EXPECT_TRUE(written == entry.bytes) << entry.name << " differs from the entry's bytes";
    }
    EXPECT_EQ(run.out, on_target(report));
    EXPECT_EQ(read_tree(work.path()).size(), entries.size()) << "files besides the entries";
}

// The system calls a small entry costs, into a fresh folder or over an
// older file.
using Calls = std::map<std::string, long>;

struct EntryCost {
    const char* how;
    bool replacing;
    Calls per_entry;
};

// The system calls of a run of `entries` small entries, into a fresh folder
// or, `replacing`, over older files of their names; the report's writes to
// standard output left out.
Calls calls_of_a_run(const fs::path& dir, std::size_t entries, bool replacing) {
    const std::vector<FixtureEntry> package =
        numbered_entries(entries, [](std::size_t index) { return random_bytes(4096, index); });
    Files old;
    for (const FixtureEntry& entry : package) {
        old[entry.name] = "old";
    }
    const WorkDir work(dir);
    write_file(work.path() / "p.Sims3Pack", package_of(package));
    const fs::path cwd = fresh_folder(work.path() / "cwd", replacing ? old : Files{});
    const fs::path log = work.path() / "calls.log";
    const RunResult run = run_tool(cwd, {"../p.Sims3Pack"}, {.through = traced(log, "all")});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(read_tree(cwd).size(), package.size());
    return calls_by_name(log, {"write(1,"});
}

// What one more small entry costs: the difference between runs of 100 and
// 300 entries, so that what a run costs once (starting, the package's header
// and manifest) drops out, each call's count rounded to the nearest whole
// call an entry.
Calls calls_per_entry(bool replacing) {
    const WorkDir work;
    const Calls fewer = calls_of_a_run(work.path(), 100, replacing);
    Calls per_entry = calls_of_a_run(work.path(), 300, replacing);
    for (const auto& [call, count] : fewer) {
        per_entry[call] -= count;
    }
    for (auto& [call, count] : per_entry) {
        count = (count + (count < 0 ? -100 : 100)) / 200;
    }
    std::erase_if(per_entry, [](const auto& call) { return call.second == 0; });
    return per_entry;
}

using Costs = TracedRows<EntryCost, "to count the tool's calls">;

// What a small entry costs, in system calls, counted over a run of many:
// into a fresh folder the floor's calls and no more (an unnamed file, one
// read of the package, one write, the link, the close); over older files
// the same with a temporary link, the exchange and the old file's removal,
// plus one look at the name and one at the folder's append-only flag. The
// portable writer names every file from the start. A sanitized build's
// runtime reads its own memory map a few more or fewer times from one run
// to the next, which the rounding takes out.
// Linux only: counts Linux system calls
TEST_P_ONLY_WHERE(Costs, ASmallEntryMakesNoMoreSystemCallsThanItMust, target_is_linux) {
    EXPECT_EQ(calls_per_entry(GetParam().replacing), GetParam().per_entry);
}

const EntryCost entry_costs[] = {
    stages_under_temporary_names
        ? EntryCost{"new names, portable", false,
                    {{"openat", 1}, {"pread64", 1}, {"write", 1}, {"close", 1}, {"linkat", 1}, {"unlinkat", 1}}}
        : EntryCost{"new names", false, {{"openat", 1}, {"pread64", 1}, {"write", 1}, {"linkat", 1}, {"close", 1}}},
    stages_under_temporary_names
        ? EntryCost{"replacing, portable", true,
                    {{"newfstatat", 1}, {"openat", 1}, {"pread64", 1}, {"write", 1}, {"close", 1}, {"renameat", 1}}}
        : EntryCost{"replacing", true,
                    {{"newfstatat", 1}, {"openat", 1}, {"pread64", 1}, {"write", 1}, {"statx", 1}, {"linkat", 1},
                     {"renameat2", 1}, {"unlinkat", 1}, {"close", 1}}},
};

INSTANTIATE_TEST_SUITE_P(Rows, Costs, ::testing::ValuesIn(entry_costs), NamedByHow());

// A user at a Windows console sees the characters of a UTF-8 name, and the
// console's code page is the same after the run as before it.
// Windows only: a Linux terminal shows the UTF-8 bytes of the report itself
TEST_ONLY_WHERE(Console, ShowsUtf8NamesAsWrittenAndKeepsTheCodePage, target_is_windows) {
    const WorkDir work;
    const fs::path cwd = fresh_folder(work.path() / "cwd", {{"p.Sims3Pack", pkg(el("café.package", "0", "4"))}});

    // cmd.exe runs chcp (which prints the console's code page), the tool, and chcp again.
    const RunResult run = run_in_terminal(cwd, through_cmd("chcp & " + program_name() + " p.Sims3Pack & chcp"));

    EXPECT_EQ(run.exit_status, 0);
    const std::size_t first_page = run.out.find("Active code page: ");
    ASSERT_NE(first_page, std::string::npos) << run.out;
    const std::string page_line = run.out.substr(first_page, run.out.find('\n', first_page) - first_page);
    EXPECT_EQ(run.out, page_line + "\nExtracting café.package...success!\n" + page_line + "\n");
    EXPECT_EQ(read_file(cwd / "café.package"), "HELL");
}


// --- A console window of the program's own -----------------------------------

constexpr std::string_view enter_prompt = "Press Enter to close this window.";

// `text` in the rows of Wine's console on a terminal that gives no size: 80
// columns, a longer line going on in the next row.
std::string in_console_rows(std::string_view text) {
    constexpr int columns = 80;
    std::string rows;
    int column = 0;
    for (const char c : text) {
        if (c == '\n') {
            column = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {  // a character starts
            if (column == columns) {
                rows += '\n';
                column = 0;
            }
            ++column;
        }
        rows += c;
    }
    return rows;
}

// How often a terminal is looked at while waiting for it.
constexpr auto terminal_look = std::chrono::milliseconds(50);

// Waits for the terminal to end.
bool ends(const RunningTool& terminal) {
    return wait_until(last_resort, [&] { return !is_running(terminal.pid); }, terminal_look);
}

// What the terminal of a program alone on its console showed by the prompt.
struct Prompt {
    bool shown = false;  // the prompt to press Enter
    bool waits = false;  // the program reads its input, and has not ended
};

// Waits for the prompt to press Enter, typing a key other than Enter now and
// then: the console shows such a key only while the program reads its
// input, so a program that waits for a key without its prompt, or shows the
// prompt without waiting, is seen at once, as is one that ends. The keys
// typed before the program reads are dropped as it reads (or stay unread),
// and those after it show behind the prompt. Keys are typed only once the
// console takes its input raw, so that the terminal does not echo them.
Prompt wait_for_prompt(const RunningTool& terminal, const fs::path& dir) {
    Prompt prompt;
    wait_until(
        last_resort,
        [&] {
            const std::string text = shown_in_terminal(dir);
            const std::size_t at = text.find(enter_prompt);
            prompt.shown = at != std::string::npos;
            // Behind the prompt one key tells; without it three in a row,
            // which no report line holds.
            prompt.waits = (prompt.shown ? text.find('x', at + enter_prompt.size()) != std::string::npos
                                         : text.find("xxx") != std::string::npos) &&
                           is_running(terminal.pid);
            if (prompt.waits || !is_running(terminal.pid)) {
                return true;
            }
            if (!terminal_echoes(terminal)) {
                type_into_terminal(terminal, "x");
            }
            return false;
        },
        terminal_look);
    return prompt;
}

// `text` with the keys typed into it while waiting for the prompt given back
// as one: behind the prompt, the console shows the x's typed, wrapped at its
// width, and may draw the prompt's line again, blanks after it, as it
// echoes them; all that, up to Enter's line end, is one "x" then.
std::string as_one_key(std::string text) {
    const std::size_t prompt = text.find(enter_prompt);
    if (prompt == std::string::npos || !text.ends_with('\n')) {
        return text;
    }
    const std::size_t keys = prompt + enter_prompt.size();
    std::string rest = text.substr(keys, text.size() - 1 - keys);
    for (std::size_t again; (again = rest.find(enter_prompt)) != std::string::npos;) {
        rest.erase(again, enter_prompt.size());
    }
    if (rest.find_first_not_of("x\n ") != std::string::npos || rest.find('x') == std::string::npos) {
        return text;
    }
    return text.substr(0, keys) + "x\n";
}

// A package with one entry that is written and one that is refused.
std::string window_package() { return pkg(el("a.package", "0", "4") + el("../b.package", "4", "4")); }
constexpr std::string_view window_report = "Extracting a.package...success!\nExtracting ../b.package...FAIL!\n";

// A run of the program alone on its console: the files in the folder, the
// packages named, what shows before the version line (with no package
// named, the usage line instead), what shows after it before it says where
// the files are (if it does), and the files afterwards.
struct AloneOnTheConsole {
    const char* how;
    Files given;
    std::vector<std::string> args;
    std::string report;
    std::string closing;
    bool says_where;
    Files files;
    std::string held = {};  // a file that another program holds open during the run
    std::string folder = "cwd";        // the folder that the program runs in
    std::string folder_shown = "cwd";  // its name as the window shows it
};

class ConsoleWindowAlone : public ::testing::TestWithParam<AloneOnTheConsole> {};

// Started alone on its console, as Explorer starts it for dropped packages
// or a double click, the program keeps the window after the report: it
// names its version, says how many files are new, replaced an older file
// and failed, which packages had a failure and why, what to do with what
// could not be unpacked, which names were written twice, and where the files
// are (only when some were written), or after the usage line how to use it
// and how to send the files to the game; and ends on Enter.
// Windows only: a Linux program gets no window that closes when it ends
TEST_P_ONLY_WHERE(ConsoleWindowAlone, AloneOnItsConsoleItWaitsForEnter, target_is_windows) {
    const AloneOnTheConsole& row = GetParam();
    const WorkDir work;
    const fs::path cwd = fresh_folder(work.path() / row.folder, row.given);
    const std::string report =
        row.args.empty() ? usage_of(program_name()) : row.report;
    // The folder's line, as long as the test's folder makes it, broken to
    // fit Wine's console of 80 columns as every line of the window is
    // (wrapped_lines_tests.cpp shows how).
    const std::string where = target_path(work.path() / row.folder_shown);
    const std::string shown = report + "\ns3unpack " S3UNPACK_VERSION "\n" + row.closing +
                              (row.says_where ? wrapped_lines("The files are in " + where + ".\n", 80) : "");
    std::vector<std::string> command = tool_command();
    command.insert(command.end(), row.args.begin(), row.args.end());
    const fs::path mark = work.path() / "held.mark";
    int holder = -1;
    if (!row.held.empty()) {
        SKIP_IF(needs(!windows_tools().empty(), "S3UNPACK_WINDOWS_TOOLS, the folder of hold_open.exe"));
        std::vector<std::string> hold = windows_tool_command("hold_open.exe");
        hold.push_back(target_path(cwd / row.held));
        hold.push_back(target_path(mark));
        holder = start_child(cwd, ChildPipe::none, [&hold] { return exec_command(hold); }).pid;
        ASSERT_TRUE(wait_until(last_resort, [&] { return fs::exists(mark) || !is_running(holder); }) &&
                    fs::exists(mark))
            << "the other program never held the file";
    }

    const RunningTool terminal = start_in_terminal(cwd, command);
    const Prompt prompt = wait_for_prompt(terminal, cwd);
    type_into_terminal(terminal, "\r");
    const RunResult run = finish_in_terminal(terminal, cwd);
    if (holder > 0) {
        fs::remove(mark);
        wait_for_child(holder);
    }

    EXPECT_TRUE(prompt.shown) << "no prompt: " << run.out;
    EXPECT_TRUE(prompt.waits) << "did not wait for Enter: " << run.out;
    EXPECT_EQ(run.exit_status, 0);
    // The console echoes the keys typed, and Enter as a line end.
    EXPECT_EQ(as_one_key(run.out), in_console_rows(shown + std::string(enter_prompt) + "x\n"));
    EXPECT_EQ(read_tree(cwd), row.files);
}

// The window_package dropped onto the program in `folder` (its name shown
// as `folder_shown`): one file written and one refused.
AloneOnTheConsole dropped_window_package(const char* how, std::string folder = "cwd", std::string folder_shown = "cwd") {
    return {how,
            {{"p.Sims3Pack", window_package()}},
            {"p.Sims3Pack"},
            std::string(window_report),
            "1 new file written. 1 file failed.\np.Sims3Pack:\n"
            "  ../b.package: its name would put it outside the folder: ask the package's\n"
            "    creator for a fixed package.\n",
            true,
            {{"p.Sims3Pack", window_package()}, {"a.package", "HELL"}},
            "",
            std::move(folder),
            std::move(folder_shown)};
}

const std::string two_written_one_failed =
    pkg(el("a.package", "0", "4") + el("nul.package", "0", "4") + el("c.package", "4", "4"));
const std::string none_written = pkg(el("../b.package", "0", "4") + el("sub/x.package", "0", "4"));
const std::string one_held_open = pkg(el("held.package", "0", "4") + el("a.package", "4", "4"));
const std::string sofa_a = pkg(el("Sofa.package", "0", "4"));
const std::string sofa_b = pkg(el("sofa.PACKAGE", "4", "4") + el("café.package", "0", "2") + el("CAFÉ.package", "2", "2"));
const std::string curtains = pkg(el("Curtains: Blue.package", "0", "4") + el("a.package", "0", "4"));
const std::string lamp = pkg(el("0xaaaabbbbccccdddd.package", "0", "4"));
const std::string lamp_recolor = pkg(el("0xAAAABBBBCCCCDDDD.package", "4", "4"));

// Thirteen pictures dropped at once: ten are named each on its own, and
// the three past the tenth on one line, with what to do.
AloneOnTheConsole thirteen_pictures() {
    AloneOnTheConsole row{"pictures past the tenth", {}, {}, "", "No file was written.\n", false, {}};
    for (int i = 0; i < 13; ++i) {
        const std::string name = "thumb" + std::to_string(i) + ".png";
        row.given.emplace(name, "\x89PNG\r\n\x1a\n");
        row.files.emplace(name, "\x89PNG\r\n\x1a\n");
        row.args.push_back(name);
        row.report += name + ": Not a Sims3Pack?\n";
        if (i < 10) {
            row.closing += name + ": a picture, such as a thumbnail: the game does not load pictures, so\n"
                                  "  leave it out of Mods\\Packages.\n";
        }
    }
    row.closing +=
        "And 3 more packages.\n"
        "  thumb10.png, thumb11.png and thumb12.png: pictures, such as thumbnails: the\n"
        "    game does not load pictures, so leave them out of Mods\\Packages.\n";
    return row;
}

const AloneOnTheConsole alone_on_the_console[] = {
    dropped_window_package("a dropped package, one file written and one refused"),
    // The folder's name is outside text too: its C1 controls (CSI, NEL) and
    // the characters that could disguise a line are written out.
    dropped_window_package("a folder whose name could forge or disguise a line", "cwd\xC2\x9B\xC2\x85" + line_disguises,
                           "cwd\\xc2\\x9b\\xc2\\x85" + line_disguises_shown),
    {"two files written and one failed",
     {{"q.Sims3Pack", two_written_one_failed}},
     {"q.Sims3Pack"},
     "Extracting a.package...success!\nExtracting nul.package...FAIL!\nExtracting c.package...success!\n",
     "2 new files written. 1 file failed.\nq.Sims3Pack:\n"
     "  nul.package: Windows does not allow that name for a file, so the game cannot\n"
     "    load it either: ask the package's creator for a fixed package.\n",
     true,
     {{"q.Sims3Pack", two_written_one_failed}, {"a.package", "HELL"}, {"c.package", "OWOR"}}},
    {"every entry failed",
     {{"r.Sims3Pack", none_written}},
     {"r.Sims3Pack"},
     "Extracting ../b.package...FAIL!\nExtracting sub/x.package...FAIL!\n",
     "No file was written. 2 files failed.\nr.Sims3Pack:\n"
     "  ../b.package: its name would put it outside the folder: ask the package's\n"
     "    creator for a fixed package.\n"
     "  sub/x.package: a folder in its name is missing, or is a file: make that\n"
     "    folder, then unpack the package again.\n",
     false,
     {{"r.Sims3Pack", none_written}}},
    {"a file that another program holds open",
     {{"p.Sims3Pack", one_held_open}, {"held.package", "old"}},
     {"p.Sims3Pack"},
     "Extracting held.package...FAIL!\nExtracting a.package...success!\n",
     "1 new file written. 1 file failed.\np.Sims3Pack:\n"
     "  held.package: another program has the file open: close the game and its\n"
     "    launcher, then unpack the package again.\n",
     true,
     {{"p.Sims3Pack", one_held_open}, {"held.package", "old"}, {"a.package", "OWOR"}},
     "held.package"},
    {"a .zip and a folder dropped",
     {{"Chair.zip", "PK\x03\x04 not a package"}, {"New folder/", ""}},
     {"Chair.zip", "New folder"},
     "Chair.zip: Not a Sims3Pack?\nCouldn't stat New folder\n",
     "No file was written.\n"
     "Chair.zip: a .zip archive: unzip it first, then unpack the .Sims3Pack files\n"
     "  from it.\n"
     "New folder: a folder, not a package: open it and unpack the packages inside it.\n",
     false,
     {{"Chair.zip", "PK\x03\x04 not a package"}, {"New folder/", ""}}},
    {"a .package, a picture, a package without files and one cut short dropped",
     {{"Sofa.package", "DBPF\x02"}, {"thumb.png", "\x89PNG\r\n\x1a\n"}, {"Empty.Sims3Pack", pkg("")},
      {"Half.Sims3Pack", window_package().substr(0, 9)}},
     {"Sofa.package", "thumb.png", "Empty.Sims3Pack", "Half.Sims3Pack"},
     "Sofa.package: Not a Sims3Pack?\nthumb.png: Not a Sims3Pack?\nHalf.Sims3Pack: Not a Sims3Pack?\n",
     "No file was written.\n"
     "Sofa.package: already a .package file: it needs no unpacking, put it in\n"
     "  Mods\\Packages as it is.\n"
     "thumb.png: a picture, such as a thumbnail: the game does not load pictures, so\n"
     "  leave it out of Mods\\Packages.\n"
     "Empty.Sims3Pack: it holds no files, so there is nothing to unpack.\n"
     "Half.Sims3Pack: a Sims3Pack that is cut short or damaged: download it again.\n",
     false,
     {{"Sofa.package", "DBPF\x02"}, {"thumb.png", "\x89PNG\r\n\x1a\n"}, {"Empty.Sims3Pack", pkg("")},
      {"Half.Sims3Pack", window_package().substr(0, 9)}}},
    // Windows takes names in other letter case, in every script, for one
    // name; Wine keeps the spelling of the file that was there.
    {"an older file replaced, and names written twice in other letter case",
     {{"SOFA.package", "old"}, {"A.Sims3Pack", sofa_a}, {"B.Sims3Pack", sofa_b}},
     {"A.Sims3Pack", "B.Sims3Pack"},
     "Extracting Sofa.package...success!\nExtracting sofa.PACKAGE...success!\n"
     "Extracting café.package...success!\nExtracting CAFÉ.package...success!\n",
     "1 new file written. 1 older file replaced.\n"
     "A.Sims3Pack:\n  Sofa.package: replaced an older file of that name.\n"
     "Sofa.package (also spelt sofa.PACKAGE, which names the same file) came in\n"
     "  A.Sims3Pack and B.Sims3Pack. The file holds the one from B.Sims3Pack, and the\n"
     "  one from A.Sims3Pack was replaced. To keep that one instead, unpack\n"
     "  A.Sims3Pack again on its own.\n"
     "café.package (also spelt CAFÉ.package, which names the same file) is listed 2\n"
     "  times in B.Sims3Pack: the file holds the last one.\n",
     true,
     {{"SOFA.package", "OWOR"}, {"A.Sims3Pack", sofa_a}, {"B.Sims3Pack", sofa_b}, {"café.package", "LL"}}},
    // A colon would read as the end of the name: the name is quoted.
    {"a name that Windows refuses, with a colon in it",
     {{"c.Sims3Pack", curtains}},
     {"c.Sims3Pack"},
     "Extracting Curtains: Blue.package...FAIL!\nExtracting a.package...success!\n",
     "1 new file written. 1 file failed.\nc.Sims3Pack:\n"
     "  \"Curtains: Blue.package\": Windows does not allow that name for a file, so the\n"
     "    game cannot load it either: ask the package's creator for a fixed package.\n",
     true,
     {{"c.Sims3Pack", curtains}, {"a.package", "HELL"}}},
    // A line longer than the window is broken between words, never inside
    // a name.
    {"a name in two packages, in other letter case, in a line longer than the window",
     {{"Lamp.Sims3Pack", lamp}, {"Lamp Recolor.Sims3Pack", lamp_recolor}},
     {"Lamp.Sims3Pack", "Lamp Recolor.Sims3Pack"},
     "Extracting 0xaaaabbbbccccdddd.package...success!\nExtracting 0xAAAABBBBCCCCDDDD.package...success!\n",
     "1 new file written.\n"
     "0xaaaabbbbccccdddd.package (also spelt 0xAAAABBBBCCCCDDDD.package, which names\n"
     "  the same file) came in Lamp.Sims3Pack and Lamp Recolor.Sims3Pack. The file\n"
     "  holds the one from Lamp Recolor.Sims3Pack, and the one from Lamp.Sims3Pack\n"
     "  was replaced. To keep that one instead, unpack Lamp.Sims3Pack again on its\n"
     "  own.\n",
     true,
     {{"Lamp.Sims3Pack", lamp}, {"Lamp Recolor.Sims3Pack", lamp_recolor}, {"0xaaaabbbbccccdddd.package", "OWOR"}}},
    thirteen_pictures(),
    {"a double click",
     {{"p.Sims3Pack", window_package()}},
     {},
     "",
     std::string(how_to_use),
     false,
     {{"p.Sims3Pack", window_package()}}},
};

INSTANTIATE_TEST_SUITE_P(Rows, ConsoleWindowAlone, ::testing::ValuesIn(alone_on_the_console), NamedByHow());

// How a shell shares the program's console: through cmd, or with the
// report sent elsewhere by `redirection`.
struct SharedConsole {
    const char* how;
    const char* redirection;  // none: through cmd, with the report on the terminal
};

class ConsoleWindowShared : public ::testing::TestWithParam<SharedConsole> {};

// Sharing its console with a shell, or with standard output redirected, the
// program writes the report alone and ends without a key.
// Windows only: a Linux program gets no window that closes when it ends
TEST_P_ONLY_WHERE(ConsoleWindowShared, SharedOrRedirectedItEndsAfterTheReport, target_is_windows) {
    const SharedConsole& row = GetParam();
    const WorkDir work;
    const fs::path cwd = fresh_folder(work.path() / "cwd", {{"p.Sims3Pack", window_package()}});
    std::vector<std::string> command = through_cmd(program_name() + " p.Sims3Pack");
    if (row.redirection != nullptr) {
        // A shell on the terminal starts the tool with its output elsewhere.
        command = {"/bin/sh", "-c", "\"$0\" \"$@\" " + std::string(row.redirection)};
        for (const std::string& word : tool_command()) {
            command.push_back(word);
        }
        command.emplace_back("p.Sims3Pack");
    }

    const RunningTool terminal = start_in_terminal(cwd, command);
    const bool ended = ends(terminal);
    if (!ended) {
        type_into_terminal(terminal, "\r");
    }
    const RunResult run = finish_in_terminal(terminal, cwd);

    EXPECT_TRUE(ended) << "waited for a key: " << run.out;
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, row.redirection != nullptr ? "" : in_console_rows(window_report));
    if (row.redirection != nullptr) {
        EXPECT_EQ(read_file(cwd / "out.txt"), on_target(window_report));
    }
    EXPECT_EQ(read_file(cwd / "a.package"), "HELL");
}

constexpr SharedConsole shared_consoles[] = {
    {"through cmd", nullptr},
    {"output to a file", "> out.txt"},
    {"output to a pipe", "| cat > out.txt"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ConsoleWindowShared, ::testing::ValuesIn(shared_consoles), NamedByHow());

// A copy of the program in `work`/bin, with the package of one large entry
// beside it: a run of it is found by its program's path, apart from the
// suite's other runs.
fs::path program_with_a_large_package(const fs::path& work) {
    const fs::path program = work / "bin" / fs::path(tool_path()).filename();
    fs::create_directories(program.parent_path());
    fs::copy_file(tool_path(), program);
    write_package_with_large_entry(work / "p.Sims3Pack", {{"big.package", ""}}, "big.package", large_entry);
    return program;
}

// The program run from the terminal, caught in its copy into `cwd` and
// stopped there once it has written 4 MiB of the entry's 256 (a tracer
// between the terminal and the program would change its console): its
// process, or -1 when it was not caught. The copy can no longer come once
// the program has ended or shows its prompt.
int stopped_in_its_copy(const RunningTool& terminal, const fs::path& cwd, const fs::path& program) {
    int writer = -1;
    wait_until(last_resort, [&] {
        writer = find_writer(cwd, program.filename().string());
        return (writer != -1 && bytes_written(writer) >= std::uint64_t{4} << 20) || !is_running(terminal.pid) ||
               shown_in_terminal(cwd).find(enter_prompt) != std::string::npos;
    });
    return writer != -1 && stop_while_writing(writer, cwd) ? writer : -1;
}

// A click into a window of the program's own does not pause the run: while
// the packages are unpacked, the console's input has QuickEdit off, and at
// the closing lines QuickEdit is back, so that they can be selected and
// copied. Sharing its console with a shell, the program leaves the mode as
// it is. console_mode.exe reads the mode from outside, attached to the
// tool's console, while the tool is stopped in the copy of a large entry and
// again at the prompt; it finds the tool by its program's path, so the tool
// runs from a copy of its own, apart from the suite's other runs.
// Windows only: a Linux program gets no window that closes when it ends
TEST_ONLY_WHERE(ConsoleWindow, AClickDoesNotPauseTheRunInAWindowOfItsOwn, target_is_windows) {
    SKIP_IF(needs(!windows_tools().empty(), "S3UNPACK_WINDOWS_TOOLS, the folder of console_mode.exe"));
    const WorkDir work;
    const fs::path program = program_with_a_large_package(work.path());
    // The input mode of the tool's console; 0, a failure, when it cannot be read.
    const auto console_mode = [&]() -> unsigned long {
        std::vector<std::string> probe = windows_tool_command("console_mode.exe");
        probe.push_back(target_path(program));
        const Child child = start_child(work.path(), ChildPipe::output, [&probe] { return exec_command(probe); });
        const RunResult read = finish_tool({child.pid, child.pipe, std::nullopt, {}});
        if (read.exit_status != 0 || !read.out.starts_with("mode=0x")) {
            ADD_FAILURE() << "console_mode.exe: " << read.out;
            return 0;
        }
        return std::stoul(read.out.substr(7), nullptr, 16);
    };
    constexpr unsigned long quick_edit = 0x0040;  // ENABLE_QUICK_EDIT_MODE
    constexpr unsigned long extended = 0x0080;    // ENABLE_EXTENDED_FLAGS, without which QuickEdit is not set
    std::vector<std::string> alone = tool_command();
    alone.back() = program.string();
    alone.emplace_back("../p.Sims3Pack");
    struct Row {
        std::string how;
        std::vector<std::string> command;
        bool own;  // the window is the program's own
    };
    const Row rows[] = {
        {"alone on its console", alone, true},
        {"through cmd", through_cmd(target_path(program) + " ../p.Sims3Pack"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        const fs::path cwd = fresh_folder(work.path() / "cwd");
        const RunningTool terminal = start_in_terminal(cwd, row.command);
        const int writer = stopped_in_its_copy(terminal, cwd, program);
        const bool stopped = writer != -1;
        // script stops itself when the command it runs stops, until it is let
        // go on: once it has, the tool goes on, then script.
        if (row.own && stopped) {
            wait_until(last_resort, [&] { return is_stopped(terminal.pid) || !is_running(terminal.pid); });
        }
        const unsigned long running = stopped ? console_mode() : 0;
        if (writer != -1) {
            kill(writer, SIGCONT);
            kill(terminal.pid, SIGCONT);
        }
        unsigned long closing = 0;
        if (row.own) {
            // At the closing lines once the prompt shows, or once QuickEdit
            // is back should the prompt not come (looked at every second,
            // as each look attaches a program to the console); then Enter,
            // again now and then until one comes after the keys pressed
            // before are dropped.
            auto look = std::chrono::steady_clock::now();
            wait_until(
                last_resort,
                [&] {
                    if (!is_running(terminal.pid)) {
                        return true;
                    }
                    if (shown_in_terminal(cwd).find(enter_prompt) != std::string::npos) {
                        closing = console_mode();
                        return true;
                    }
                    if (std::chrono::steady_clock::now() - look < std::chrono::seconds(1)) {
                        return false;
                    }
                    closing = console_mode();
                    look = std::chrono::steady_clock::now();
                    return (closing & quick_edit) != 0;
                },
                terminal_look);
            wait_until(
                last_resort,
                [&] {
                    type_into_terminal(terminal, "\r");
                    return !is_running(terminal.pid);
                },
                std::chrono::milliseconds(250));
        }
        const RunResult run = finish_in_terminal(terminal, cwd);

        ASSERT_TRUE(stopped) << "the tool was never stopped in its copy: " << run.out;
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(read_file(cwd / "big.package").size(), large_entry);
        if (row.own) {
            EXPECT_EQ(running & (quick_edit | extended), extended) << "mode 0x" << std::hex << running;
            EXPECT_EQ(closing & (quick_edit | extended), quick_edit | extended)
                << "mode 0x" << std::hex << closing << ", shown: " << run.out;
            EXPECT_EQ(closing, running | quick_edit) << "other bits changed";
        } else {
            EXPECT_NE(running & quick_edit, 0U) << "mode 0x" << std::hex << running;
        }
    }
}

// A copy that lasts more than a second shows in the title of a window of
// the program's own how far it has got, and the window gets its own title
// back when the copy is whole; its lines stay as they are. The program is
// stopped in the copy of a large entry for a little over a second (the
// moment asked for is a copy that has lasted that long), then let go on.
// It runs from a copy of its own, found by its path.
// Windows only: a Linux program gets no window that closes when it ends
TEST_ONLY_WHERE(ConsoleWindow, ALongCopyShowsHowFarItHasGotInTheTitle, target_is_windows) {
    const WorkDir work;
    const fs::path program = program_with_a_large_package(work.path());
    const fs::path cwd = fresh_folder(work.path() / "cwd");
    std::vector<std::string> command = tool_command();
    command.back() = program.string();
    command.emplace_back("../p.Sims3Pack");

    const RunningTool terminal = start_in_terminal(cwd, command);
    const int writer = stopped_in_its_copy(terminal, cwd, program);
    const bool stopped = writer != -1;
    if (stopped) {
        const auto held_until = std::chrono::steady_clock::now() + progress_after + progress_every;
        wait_until(last_resort, [&] { return std::chrono::steady_clock::now() >= held_until; });
        kill(writer, SIGCONT);
        kill(terminal.pid, SIGCONT);
    }
    const Prompt prompt = wait_for_prompt(terminal, cwd);
    type_into_terminal(terminal, "\r");
    const std::vector<std::string> titles = terminal_titles(cwd);
    const RunResult run = finish_in_terminal(terminal, cwd);

    ASSERT_TRUE(stopped) << "the tool was never stopped in its copy: " << run.out;
    EXPECT_TRUE(prompt.shown) << run.out;
    EXPECT_EQ(read_file(cwd / "big.package").size(), large_entry);
    const auto progress = std::find_if(titles.begin(), titles.end(), [](const std::string& title) {
        return title.starts_with("s3unpack: ") && title.ends_with("% of 256 MiB copied");
    });
    ASSERT_NE(progress, titles.end()) << ::testing::PrintToString(titles);
    const int percent = std::stoi(progress->substr(10));
    EXPECT_GT(percent, 0) << *progress;
    EXPECT_LT(percent, 100) << *progress;
    EXPECT_FALSE(titles.back().ends_with("copied")) << "the window's own title never came back: "
                                                     << ::testing::PrintToString(titles);
    EXPECT_EQ(as_one_key(run.out), in_console_rows("Extracting big.package...success!\n\ns3unpack " S3UNPACK_VERSION
                                                   "\n1 new file written.\n" +
                                                   wrapped_lines("The files are in " + target_path(cwd) + ".\n", 80) +
                                                   std::string(enter_prompt) + "x\n"));
}

}  // namespace
}  // namespace s3unpack::testing
