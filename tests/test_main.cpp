// The main of the test programs that start the tool: the tests that cannot
// run against the program under test (a Windows build, or one that stages
// files otherwise) are left out before they are listed or run.
#include <gtest/gtest.h>

#include "skips.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(filter, s3unpack::testing::filter_for_here(GTEST_FLAG_GET(filter)));
    return RUN_ALL_TESTS();
}
