/*
 * Polls the lock file until it names a window that activate accepts, or until five seconds have
 * passed.
 */
#include "platform/instance_lock.h"

#include <chrono>
#include <thread>

namespace zephalin::platform {

bool InstanceLock::bring_holder_forward(
    const std::function<bool(std::uintptr_t window)>& activate) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        if (const std::uintptr_t window = holder_window(); window != 0 && activate(window))
            return true;
        // Tested only after a try, so a slow activate can carry the wait past the deadline.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace zephalin::platform
