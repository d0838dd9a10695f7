#include "copy_progress.h"

namespace s3unpack {

std::string progress_title(std::uint64_t done, std::uint64_t length) {
    constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
    const std::uint64_t size_length = length;
    // The share in whole percent, rounded down: a length too large to
    // multiply by 100 is halved with `done` until it is not, which moves the
    // share by far less than a percent.
    while (length > ~std::uint64_t{0} / 100) {
        length >>= 1;
        done >>= 1;
    }
    const std::uint64_t percent = length == 0 ? 100 : done * 100 / length;
    const std::string size = size_length >= mebibyte ? std::to_string(size_length / mebibyte) + " MiB"
                                                     : std::to_string(size_length >> 10) + " KiB";
    return "s3unpack: " + std::to_string(percent) + "% of " + size + " copied";
}

void TitleProgress::copied(std::uint64_t done, std::uint64_t length) {
    if (done == 0) {
        finish();  // a copy before it that failed half-way shows no more
        started_ = steps_.now();
        return;
    }
    if (done == length) {
        finish();
        return;
    }
    const auto now = steps_.now();
    if (now - started_ < progress_after || (showing_ && now - shown_ < progress_every)) {
        return;
    }
    if (!showing_) {
        own_title_ = steps_.title();
        showing_ = true;
    }
    steps_.set_title(progress_title(done, length));
    shown_ = now;
}

void TitleProgress::finish() {
    if (showing_) {
        steps_.set_title(own_title_.value_or("s3unpack"));
        showing_ = false;
    }
}

}  // namespace s3unpack
