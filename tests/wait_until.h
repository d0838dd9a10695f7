// Waiting, with a time limit, for something that another process brings
// about.
#pragma once

#include <chrono>
#include <functional>

namespace s3unpack::testing {

// Asks `condition` until it holds or `limit` has passed, `pause` apart (by
// default at once again, so as to catch a moment that passes quickly), and
// always at least once: whether it held.
bool wait_until(std::chrono::steady_clock::duration limit, const std::function<bool()>& condition,
                std::chrono::steady_clock::duration pause = {});

}  // namespace s3unpack::testing
