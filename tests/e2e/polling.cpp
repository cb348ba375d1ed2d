#include "tests/e2e/polling.h"

#include <thread>

namespace zephalin::e2e {

bool eventually(const std::function<bool()>& predicate, std::chrono::milliseconds patience) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + patience;
    while (true) {
        if (predicate()) return true;
        if (Clock::now() >= deadline) return false;
        // Short enough not to matter, long enough not to spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace zephalin::e2e
