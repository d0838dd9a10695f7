// Unit tests of the manifest walk: numbers, tags, elements and the fields of
// one entry, over in-memory manifests.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/entry_scan.h"

namespace s3unpack {
namespace {

TEST(DecimalValue, ReadsLikeTheCLibraryWithin32Bits) {
    struct Row {
        std::string_view text;
        std::optional<std::int32_t> value;
    };
    const Row rows[] = {
        {"12", 12},
        {" 12 ", 12},                // leading white space skipped, the rest ignored
        {"\t\r\n\v\f7", 7},          // every C white-space byte
        {"+5", 5},
        {"-5", -5},
        {"42abc", 42},               // digits up to the first non-digit
        {"", 0},                     // no digits at all
        {"abc", 0},
        {"- 5", 0},                  // a sign must be followed by a digit
        {"0000000000000000000000012", 12},  // leading zeros do not overflow
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},  // one past the largest value
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(decimal_value(row.text), row.value) << "text: \"" << row.text << "\"";
    }
}

TEST(TagText, TellsAbsentUnterminatedAndTaken) {
    struct Row {
        std::string_view content;
        TagOutcome outcome;
        std::string_view text;
    };
    const Row rows[] = {
        {"<Name>a.package</Name>", TagOutcome::taken, "a.package"},
        {"<Type>x</Type>", TagOutcome::absent, ""},
        {"<Name>a.package", TagOutcome::unterminated, ""},
        {"</Name><Name>a", TagOutcome::unterminated, ""},  // a closing tag before the opening one does not count
        {"<Name></Name>", TagOutcome::taken, ""},
        {"<Name> a\r\n</Name>", TagOutcome::taken, " a\r\n"},  // nothing trimmed
        {"<Name>a&amp;b</Name>", TagOutcome::taken, "a&amp;b"},  // nothing decoded
        {"<name>a</name>", TagOutcome::absent, ""},         // case-sensitive
        {"<Name >a</Name>", TagOutcome::absent, ""},         // no white space inside the brackets
        {"<X><Name>in</Name></X><Name>out</Name>", TagOutcome::taken, "in"},  // the first occurrence, nested or not
        {"<Name>a</Name><Name>b</Name>", TagOutcome::taken, "a"},
    };
    for (const Row& row : rows) {
        const TagText got = tag_text(row.content, "<Name>", "</Name>");
        EXPECT_EQ(got.outcome, row.outcome) << row.content;
        EXPECT_EQ(got.text, row.text) << row.content;
    }
}

TEST(TagText, CutsTheTextAt256Bytes) {
    const std::string long_name(300, 'n');
    const std::string content = "<Name>" + long_name + "</Name>";
    const TagText got = tag_text(content, "<Name>", "</Name>");
    ASSERT_EQ(got.outcome, TagOutcome::taken);
    EXPECT_EQ(got.text, long_name.substr(0, 256));
}

// The elements of a manifest as the scan sees them, one string per element:
// "end" for an unterminated one, else the content.
std::vector<std::string> walk(std::string_view manifest) {
    std::vector<std::string> seen;
    for (std::size_t cursor = 0;;) {
        const ElementSpan element = find_element(manifest, cursor);
        if (element.outcome == ElementOutcome::none) {
            return seen;
        }
        if (element.outcome == ElementOutcome::unterminated) {
            seen.emplace_back("end");
            return seen;
        }
        seen.emplace_back(element.content);
        cursor = element.next;
    }
}

TEST(FindElement, WalksElementsInOrder) {
    using List = std::vector<std::string>;
    EXPECT_EQ(walk(""), List{});
    EXPECT_EQ(walk("<Sims3Package></Sims3Package>"), List{});
    EXPECT_EQ(walk("<PackagedFile>a</PackagedFile><PackagedFile>b</PackagedFile>"), (List{"a", "b"}));
    EXPECT_EQ(walk("<PackagedFile></PackagedFile>"), List{""});
    // A manifest that ends right at the closing tag keeps the element.
    EXPECT_EQ(walk("x<PackagedFile><Name>n</Name></PackagedFile>"), List{"<Name>n</Name>"});
    // An element without a closing tag ends the walk after the ones before it.
    EXPECT_EQ(walk("<PackagedFile>a</PackagedFile><PackagedFile>b"), (List{"a", "end"}));
    // A closing tag before any opening one is passed over.
    EXPECT_EQ(walk("</PackagedFile><PackagedFile>a</PackagedFile>"), List{"a"});
    // An opening tag inside an element is part of its content.
    EXPECT_EQ(walk("<PackagedFile>a<PackagedFile>b</PackagedFile>c</PackagedFile>"),
              List{"a<PackagedFile>b"});
}

TEST(ReadEntry, TakesTheFieldsWhateverTheirOrder) {
    const PackageEntry entry = read_entry("<Name>x.png</Name><Offset>10</Offset><Length> 12 </Length>");
    EXPECT_EQ(entry.offset_status, FieldStatus::taken);
    EXPECT_EQ(entry.offset, 10);
    EXPECT_EQ(entry.length_status, FieldStatus::taken);
    EXPECT_EQ(entry.length, 12);
    EXPECT_EQ(entry.name, "x.png");
}

TEST(ReadEntry, MarksMissingAndBrokenFields) {
    struct Row {
        std::string_view content;
        FieldStatus offset;
        FieldStatus length;
        bool has_name;
    };
    const Row rows[] = {
        {"", FieldStatus::absent, FieldStatus::absent, false},
        {"<Name>a</Name>", FieldStatus::absent, FieldStatus::absent, true},
        {"<Name>a", FieldStatus::absent, FieldStatus::absent, false},
        {"<Offset>1<Name>a</Name>", FieldStatus::unterminated, FieldStatus::absent, true},
        {"<Length>1<Name>a</Name>", FieldStatus::absent, FieldStatus::unterminated, true},
        {"<Offset>9999999999</Offset><Length>-1</Length>", FieldStatus::out_of_range, FieldStatus::taken, false},
        {"<Length>2147483648</Length>", FieldStatus::absent, FieldStatus::out_of_range, false},
    };
    for (const Row& row : rows) {
        const PackageEntry entry = read_entry(row.content);
        EXPECT_EQ(entry.offset_status, row.offset) << row.content;
        EXPECT_EQ(entry.length_status, row.length) << row.content;
        EXPECT_EQ(entry.name.has_value(), row.has_name) << row.content;
    }
}

}  // namespace
}  // namespace s3unpack
