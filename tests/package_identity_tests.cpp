// Which file may be the package: the same identity, or, where a file system
// gives one file another identity under another name or view, the same size,
// which only the bytes then tell apart; and the comparison of those bytes.
#include <gtest/gtest.h>

#include <string>

#include "package/platform/package_file.h"
#include "tool_runner.h"

namespace s3unpack {
namespace {

namespace fs = std::filesystem;

TEST(PackageIdentity, IsTheSameFileByItsIdentityAndMayBeByItsSize) {
    const FileFacts package = {1000, {7, 42}};
    struct Row {
        const char* how;
        FileFacts found;
        Likeness likeness;
    };
    const Row rows[] = {
        {"the same identity", package, Likeness::same_file},
        {"the same identity, another size (a package being changed)", {5, {7, 42}}, Likeness::same_file},
        {"another device, the same size", {1000, {9, 42}}, Likeness::same_size},
        {"another file number on the same device, the same size", {1000, {7, 50}}, Likeness::same_size},
        {"another identity, one byte more", {1001, {9, 42}}, Likeness::other},
        {"another identity, one byte less", {999, {7, 43}}, Likeness::other},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(likeness(row.found, package), row.likeness) << row.how;
    }
}

// A file of the package's size is the package only when it holds the
// package's bytes, to the last, and no more: a byte that differs anywhere,
// in the first block compared or a later one, tells it apart.
TEST(PackageIdentity, AFileOfThePackagesSizeIsItOnlyWithItsBytes) {
    constexpr std::size_t block = std::size_t{64} << 10;  // how much is compared at a time
    const std::string package = testing::random_bytes(2 * block + 100, 50);
    const auto with_byte = [&](std::size_t at) {
        std::string bytes = package;
        bytes[at] = static_cast<char>(bytes[at] ^ 1);
        return bytes;
    };
    struct Row {
        const char* how;
        std::string other;
        bool holds_the_package;
    };
    const Row rows[] = {
        {"the same bytes", package, true},
        {"the first byte differs", with_byte(0), false},
        {"the last byte of the first block differs", with_byte(block - 1), false},
        {"a byte of the second block differs", with_byte(block + 7), false},
        {"the last byte differs", with_byte(package.size() - 1), false},
        {"one byte more", package + "x", false},
        {"one byte less", package.substr(0, package.size() - 1), false},
        {"empty", "", false},
    };
    const testing::WorkDir work;
    testing::write_file(work.path() / "package", package);
    const OpenedFile opened = open_package_file((work.path() / "package").c_str());
    ASSERT_TRUE(opened.file);
    for (const Row& row : rows) {
        testing::write_file(work.path() / "other", row.other);
        const OpenedFile other = open_package_file((work.path() / "other").c_str());
        ASSERT_TRUE(other.file) << row.how;
        EXPECT_EQ(holds_the_package(*opened.file, *other.file, package.size()), row.holds_the_package) << row.how;
    }
}

// A package cut short since it was measured, and another file cut short
// alike, hold the same bytes as far as both go: the other may be the
// package, and is kept.
TEST(PackageIdentity, AFileCutShortAsThePackageIsIsTakenForIt) {
    const std::string package = testing::random_bytes(1000, 51);
    const testing::WorkDir work;
    testing::write_file(work.path() / "package", package.substr(0, 600));
    testing::write_file(work.path() / "other", package.substr(0, 600));
    const OpenedFile opened = open_package_file((work.path() / "package").c_str());
    const OpenedFile other = open_package_file((work.path() / "other").c_str());
    ASSERT_TRUE(opened.file && other.file);
    EXPECT_TRUE(holds_the_package(*opened.file, *other.file, package.size()));
}

}  // namespace
}  // namespace s3unpack
