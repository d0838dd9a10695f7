// How far a long copy has got, shown in the title of a window of the
// program's own, so that a player sees that a copy of many seconds is still
// at work. The report is left as it is.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "package/copy_range.h"

namespace s3unpack {

// A copy shows its progress once it has lasted this long.
inline constexpr std::chrono::milliseconds progress_after{1000};

// And then shows it again this often, at most.
inline constexpr std::chrono::milliseconds progress_every{250};

// "s3unpack: 45% of 512 MiB copied": `done` of `length` bytes (`done` is
// at most `length`), the share rounded down, the size in whole MiB (or KiB
// below one MiB).
std::string progress_title(std::uint64_t done, std::uint64_t length);

// The window's title, as the progress of a copy changes it.
struct TitleSteps {
    std::chrono::steady_clock::time_point (*now)();
    std::optional<std::string> (*title)();
    void (*set_title)(std::string_view title);
};

// Shows a copy's progress in the window's title once the copy has lasted
// progress_after, and gives the window its own title back when the copy
// ends, whether it is whole or another begins after a failure, and at
// finish().
class TitleProgress final : public CopyWatch {
public:
    explicit TitleProgress(TitleSteps steps) : steps_(steps) {}
    void copied(std::uint64_t done, std::uint64_t length) override;
    void finish();

private:
    TitleSteps steps_;
    std::chrono::steady_clock::time_point started_{};
    std::chrono::steady_clock::time_point shown_{};
    bool showing_ = false;
    std::optional<std::string> own_title_;  // the window's title before the first progress
};

}  // namespace s3unpack
