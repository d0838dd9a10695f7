// Which file is the package: the same identity, or, where a file system
// gives one file another identity under another name or view, the same size
// and the same two times.
#include <gtest/gtest.h>

#include "package/platform/package_file.h"

namespace s3unpack {
namespace {

TEST(PackageIdentity, IsTheSameFileByItsIdentityOrByItsSizeAndBothTimes) {
    const FileFacts package = {1000, {7, 42}, 111, 222};
    const FileFacts link = {12, {7, 43}, 333, 444};
    struct Row {
        const char* how;
        FileFacts found;
        bool same_file;     // is_same_file(found, package)
        bool the_package;   // is_the_package(found, the package named by `link`)
    };
    const Row rows[] = {
        {"the same identity", package, true, true},
        {"the same identity, other size and times (a package being changed)", {5, {7, 42}, 1, 2}, true, true},
        {"another identity, the same size and times", {1000, {9, 42}, 111, 222}, true, true},
        {"another file number on the same device, the same size and times", {1000, {7, 50}, 111, 222}, true, true},
        {"another identity, another modification time", {1000, {9, 42}, 112, 222}, false, false},
        {"another identity, another status change time", {1000, {9, 42}, 111, 223}, false, false},
        {"another identity, another size", {1001, {9, 42}, 111, 222}, false, false},
        {"the link the package was named by", link, false, true},
        {"the link by another identity, the same size and times", {12, {8, 43}, 333, 444}, false, true},
        {"another link", {12, {7, 44}, 333, 445}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        EXPECT_EQ(is_same_file(row.found, package), row.same_file);
        EXPECT_EQ(is_the_package(row.found, {package, link}), row.the_package);
        EXPECT_EQ(is_the_package(row.found, {package, std::nullopt}), row.same_file) << "named without a link";
    }
}

}  // namespace
}  // namespace s3unpack
