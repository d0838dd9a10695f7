// Unit tests of the manifest walk: numbers, tags, the walk's steps and the
// fields of one entry, over in-memory manifests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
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

// A name is cut at 256 bytes; a number is read from its whole text, however
// many blanks or zeros lead it.
TEST(ParseFields, CutsTheNameAt256BytesAndReadsNumbersWhole) {
    const std::string long_name(300, 'n');
    // The entry's name is a view of the content, which outlives it.
    const std::string content = "<Name>" + long_name + "</Name><Offset>" + std::string(260, '0') +
                                "4</Offset><Length>" + std::string(300, ' ') + "12</Length>";
    const PackageEntry entry = parse_fields(content);
    ASSERT_TRUE(entry.name.has_value());
    EXPECT_EQ(*entry.name, long_name.substr(0, 256));
    EXPECT_EQ(entry.offset.value, 4) << "the digit after 260 zeros";
    EXPECT_EQ(entry.length.value, 12) << "the digits after 300 blanks";
}

// The elements of a manifest as the walk gives them, one string per
// element: its name (or "-" without one), and "end" for an unterminated one.
std::vector<std::string> walk(std::string_view manifest) {
    std::vector<std::string> seen;
    ManifestWalk walk{manifest};
    while (const std::optional<PackageEntry> entry = next_entry(walk)) {
        seen.emplace_back(entry->name.value_or("-"));
    }
    if (walk.ended == TagOutcome::unterminated) {
        seen.emplace_back("end");
    }
    EXPECT_FALSE(next_entry(walk)) << "a walk that ended gave another element";
    return seen;
}

TEST(NextEntry, WalksElementsInOrder) {
    using List = std::vector<std::string>;
    EXPECT_EQ(walk(""), List{});
    EXPECT_EQ(walk("<Sims3Package></Sims3Package>"), List{});
    EXPECT_EQ(walk("<PackagedFile><Name>a</Name></PackagedFile><PackagedFile><Name>b</Name></PackagedFile>"),
              (List{"a", "b"}));
    EXPECT_EQ(walk("<PackagedFile></PackagedFile>"), List{"-"});
    // A manifest that ends right at the closing tag keeps the element.
    EXPECT_EQ(walk("x<PackagedFile><Name>n</Name></PackagedFile>"), List{"n"});
    // An element without a closing tag ends the walk after the ones before it.
    EXPECT_EQ(walk("<PackagedFile><Name>a</Name></PackagedFile><PackagedFile><Name>b</Name>"), (List{"a", "end"}));
    // A closing tag before any opening one is passed over.
    EXPECT_EQ(walk("</PackagedFile><PackagedFile><Name>a</Name></PackagedFile>"), List{"a"});
    // An opening tag inside an element is part of its content, and the walk
    // goes on after the first closing tag.
    EXPECT_EQ(walk("<PackagedFile><PackagedFile><Name>b</Name></PackagedFile>c</PackagedFile>"
                   "<PackagedFile><Name>d</Name></PackagedFile>"),
              (List{"b", "d"}));
    // Fields outside an element belong to none.
    EXPECT_EQ(walk("<Name>x</Name><PackagedFile></PackagedFile><Name>y</Name>"), List{"-"});
}

// A manifest that ends in the middle of a tag is read to its last byte and
// no further: each is held in storage of exactly its size, as a manifest
// longer than the package's head is.
TEST(NextEntry, ReadsNoByteAfterTheManifest) {
    for (const std::string_view text : {"<PackagedFile><", "<PackagedFile></", "<PackagedFile><N"}) {
        SCOPED_TRACE(text);
        const auto storage = std::make_unique<char[]>(text.size());
        std::copy(text.begin(), text.end(), storage.get());
        ManifestWalk manifest{std::string_view(storage.get(), text.size())};
        EXPECT_FALSE(next_entry(manifest));
        EXPECT_EQ(manifest.ended, TagOutcome::unterminated);
    }
}

// Where a field is, by the plainest search there is: the first position
// where the opening tag starts, then the first position after it where the
// closing tag starts, byte by byte.
TagText field_by_hand(std::string_view content, std::string_view open, std::string_view close) {
    const auto starts_at = [content](std::size_t at, std::string_view tag) {
        return content.size() - at >= tag.size() && content.compare(at, tag.size(), tag) == 0;
    };
    std::size_t start = 0;
    while (start < content.size() && !starts_at(start, open)) {
        ++start;
    }
    if (start == content.size()) {
        return {};
    }
    for (std::size_t end = start + open.size(); end < content.size(); ++end) {
        if (starts_at(end, close)) {
            return {TagOutcome::taken, content.substr(start + open.size(), end - start - open.size())};
        }
    }
    return {TagOutcome::unterminated, {}};
}

// Each field must come out as the plainest search for it alone finds it:
// the first opening tag, the first closing tag after it, the name cut at 256
// bytes. Contents made of tags, pieces of tags and text, in every order,
// 20,000 of them, each held in an element in storage of exactly its size
// (a sanitized build sees any read past it).
TEST(NextEntry, FindsEachFieldAsAPlainSearchForItAloneDoes) {
    const std::string_view pieces[] = {"<Name>", "</Name>", "<Offset>", "</Offset>", "<Length>", "</Length>",
                                       "<Na", "</Off", "<", "</", ">", "7", "x.png", " ", "</PackagedFile",
                                       "<NameX>", "<Offset/>", std::string_view("\0", 1)};
    std::uint64_t state = 2026;
    const auto next = [&state](std::uint64_t bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state >> 33) % bound;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string content;
        const std::uint64_t count = next(12);
        for (std::uint64_t i = 0; i < count; ++i) {
            content += pieces[next(std::size(pieces))];
        }
        if (next(8) == 0) {
            content.insert(next(content.size() + 1), std::string(300, next(2) == 0 ? 'n' : '0'));
        }
        if (content.find(element_close) != std::string::npos) {
            continue;  // never in an element's content: the element would end there
        }
        const std::string element = std::string(element_open) + content + std::string(element_close);
        const std::vector<char> block(element.begin(), element.end());
        ManifestWalk manifest{std::string_view(block.data(), block.size())};
        const std::optional<PackageEntry> entry = next_entry(manifest);
        ASSERT_TRUE(entry) << content;
        const TagText offset = field_by_hand(content, "<Offset>", "</Offset>");
        const TagText length = field_by_hand(content, "<Length>", "</Length>");
        const TagText name = field_by_hand(content, "<Name>", "</Name>");
        ASSERT_EQ(entry->offset.outcome, offset.outcome) << content;
        ASSERT_EQ(entry->length.outcome, length.outcome) << content;
        if (offset.outcome == TagOutcome::taken) {
            ASSERT_EQ(entry->offset.value, decimal_value(offset.text)) << content;
        }
        if (length.outcome == TagOutcome::taken) {
            ASSERT_EQ(entry->length.value, decimal_value(length.text)) << content;
        }
        ASSERT_EQ(entry->name.has_value(), name.outcome == TagOutcome::taken) << content;
        if (entry->name) {
            ASSERT_EQ(*entry->name, name.text.substr(0, 256)) << content;
        }
    }
}

TEST(ParseFields, TakesTheFieldsWhateverTheirOrder) {
    const PackageEntry entry = parse_fields("<Name>x.png</Name><Offset>10</Offset><Length> 12 </Length>");
    EXPECT_EQ(entry.offset.outcome, TagOutcome::taken);
    EXPECT_EQ(entry.offset.value, 10);
    EXPECT_EQ(entry.length.outcome, TagOutcome::taken);
    EXPECT_EQ(entry.length.value, 12);
    EXPECT_EQ(entry.name, "x.png");
}

TEST(ParseFields, MarksMissingAndBrokenFields) {
    struct Row {
        std::string_view content;
        TagOutcome offset;
        std::optional<std::int32_t> offset_value;
        TagOutcome length;
        std::optional<std::int32_t> length_value;
        bool has_name;
    };
    constexpr TagOutcome absent = TagOutcome::absent;
    constexpr TagOutcome unterminated = TagOutcome::unterminated;
    constexpr TagOutcome taken = TagOutcome::taken;
    const Row rows[] = {
        {"", absent, 0, absent, 0, false},  // an absent number counts as 0
        {"<Name>a</Name>", absent, 0, absent, 0, true},
        {"<Name>a", absent, 0, absent, 0, false},
        {"<Offset>1<Name>a</Name>", unterminated, std::nullopt, absent, 0, true},
        {"<Length>1<Name>a</Name>", absent, 0, unterminated, std::nullopt, true},
        // out of range: taken, but without a value
        {"<Offset>9999999999</Offset><Length>-1</Length>", taken, std::nullopt, taken, -1, false},
        {"<Length>2147483648</Length>", absent, 0, taken, std::nullopt, false},
    };
    for (const Row& row : rows) {
        const PackageEntry entry = parse_fields(row.content);
        EXPECT_EQ(entry.offset.outcome, row.offset) << row.content;
        EXPECT_EQ(entry.offset.value, row.offset_value) << row.content;
        EXPECT_EQ(entry.length.outcome, row.length) << row.content;
        EXPECT_EQ(entry.length.value, row.length_value) << row.content;
        EXPECT_EQ(entry.name.has_value(), row.has_name) << row.content;
    }
}

}  // namespace
}  // namespace s3unpack
