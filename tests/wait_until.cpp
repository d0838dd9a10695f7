#include "wait_until.h"

#include <thread>

namespace s3unpack::testing {

bool wait_until(std::chrono::steady_clock::duration limit, const std::function<bool()>& condition,
                std::chrono::steady_clock::duration pause) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(pause);
    }
    return true;
}

}  // namespace s3unpack::testing
