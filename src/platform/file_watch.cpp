/*
 * Answers from a counter that the watching thread raises, or raises it itself when nothing watches
 * the path asked about.
 */
#include "platform/file_watch.h"

namespace zephalin::platform {

std::uint64_t FileWatch::version(std::string_view path) {
    if (!started_) {
        started_ = true;
        path_ = path;
        start();
    }
    // This moves the watched path's number too, which costs its reader one needless look.
    if (path != path_ || !watching_.load(std::memory_order_acquire))
        return changes_.fetch_add(1, std::memory_order_relaxed) + 1;
    return changes_.load(std::memory_order_acquire);
}

}  // namespace zephalin::platform
