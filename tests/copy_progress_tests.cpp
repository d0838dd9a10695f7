// A long copy's progress in the window's title: shown once the copy has
// lasted a second, not more often than every quarter second, and the
// window's own title given back when the copy ends, however it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/copy_progress.h"

namespace s3unpack::testing {
namespace {

using namespace std::chrono_literals;

std::chrono::steady_clock::time_point fake_now;
std::vector<std::string> titles_set;

TitleProgress fake_window() {
    titles_set.clear();
    fake_now = {};
    return TitleProgress({[] { return fake_now; }, [] { return std::optional<std::string>("own title"); },
                          [](std::string_view title) { titles_set.emplace_back(title); }});
}

constexpr std::uint64_t mib = std::uint64_t{1} << 20;

TEST(CopyProgress, ALongCopyShowsHowFarItHasGotThenTheOwnTitleComesBack) {
    TitleProgress progress = fake_window();
    progress.copied(0, 512 * mib);
    fake_now += 900ms;
    progress.copied(10 * mib, 512 * mib);  // not a second yet
    fake_now += 200ms;
    progress.copied(100 * mib, 512 * mib);
    fake_now += 100ms;
    progress.copied(110 * mib, 512 * mib);  // shown a moment ago
    fake_now += 200ms;
    progress.copied(256 * mib, 512 * mib);
    progress.copied(512 * mib, 512 * mib);
    EXPECT_EQ(titles_set, (std::vector<std::string>{"s3unpack: 19% of 512 MiB copied",
                                                    "s3unpack: 50% of 512 MiB copied", "own title"}));
}

// A second to the tick shows it, and a quarter of a second to the tick
// shows it again.
TEST(CopyProgress, ShowsAtASecondAndAgainAtEachQuarter) {
    TitleProgress progress = fake_window();
    progress.copied(0, 100 * mib);
    fake_now += progress_after;
    progress.copied(10 * mib, 100 * mib);
    fake_now += progress_every - 1ms;
    progress.copied(20 * mib, 100 * mib);
    fake_now += 1ms;
    progress.copied(30 * mib, 100 * mib);
    EXPECT_EQ(titles_set, (std::vector<std::string>{"s3unpack: 10% of 100 MiB copied",
                                                    "s3unpack: 30% of 100 MiB copied"}));
}

TEST(CopyProgress, AShortCopyLeavesTheTitle) {
    TitleProgress progress = fake_window();
    progress.copied(0, 2 * mib);
    fake_now += 999ms;
    progress.copied(mib, 2 * mib);
    progress.copied(2 * mib, 2 * mib);
    progress.finish();
    EXPECT_TRUE(titles_set.empty()) << titles_set.front();
}

TEST(CopyProgress, ACopyThatFailsHalfWayGivesTheTitleBackAtTheNextCopyOrAtTheEnd) {
    for (const bool another_copy : {true, false}) {
        TitleProgress progress = fake_window();
        progress.copied(0, 10 * mib);
        fake_now += 2s;
        progress.copied(mib, 10 * mib);  // then the copy fails
        if (another_copy) {
            progress.copied(0, 1);
            EXPECT_EQ(titles_set.back(), "own title") << "not given back as the next copy starts";
        }
        progress.finish();
        EXPECT_EQ(titles_set, (std::vector<std::string>{"s3unpack: 10% of 10 MiB copied", "own title"}))
            << (another_copy ? "another copy" : "the end of the run");
    }
}

TEST(CopyProgress, TheTitleSaysTheShareAndTheSize) {
    EXPECT_EQ(progress_title(0, 3 * mib), "s3unpack: 0% of 3 MiB copied");
    EXPECT_EQ(progress_title(3 * mib - 1, 3 * mib), "s3unpack: 99% of 3 MiB copied");
    EXPECT_EQ(progress_title(50, 99), "s3unpack: 50% of 0 KiB copied");
    EXPECT_EQ(progress_title(512 * 1024, 1000 * 1024), "s3unpack: 51% of 1000 KiB copied");
    EXPECT_EQ(progress_title(mib / 2, mib), "s3unpack: 50% of 1 MiB copied");
    EXPECT_EQ(progress_title(mib - 1, mib - 1), "s3unpack: 100% of 1023 KiB copied");
    const std::uint64_t most = ~std::uint64_t{0};
    EXPECT_EQ(progress_title(most / 2, most), "s3unpack: 49% of 17592186044415 MiB copied");
}

}  // namespace
}  // namespace s3unpack::testing
