// One running copy per data directory. The copy that starts first holds a lock on a file there
// and writes its window's handle into it; a later copy finds the lock held, reads the handle and
// brings that window to the front instead of opening a second one. The lock goes with the
// process that holds it, however that ends, so a crash leaves nothing that keeps a copy out.
#pragma once

#include <charconv>
#include <cstdint>
#include <functional>
#include <string_view>

namespace zephalin::platform {

inline constexpr std::string_view kLockFile = "Zephalin.lock";

// The handle as the lock file holds it: decimal digits and a line end; 0 for anything else.
inline std::uintptr_t window_handle_in(std::string_view text) {
    std::uintptr_t window = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, window);
    const bool whole =
        error == std::errc() && stop != text.data() && (stop == end || *stop == '\n');
    return whole ? window : 0;
}

class InstanceLock {
  public:
    // Tries to take the lock of the data directory. A directory where the file cannot be made
    // is nobody's: the lock is then neither held nor taken.
    InstanceLock(std::string_view directory, char separator);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Another running copy holds the directory.
    bool taken() const noexcept { return taken_; }
    // The window handle that copy wrote; 0 while it has written none yet.
    std::uintptr_t holder_window() const;
    // Names this copy's window, once it has one, for a later copy to find.
    void publish_window(std::uintptr_t window);
    // Hands the holder's window to activate, waiting a few seconds for a holder that is still
    // starting to name it; false when it never could be brought forward.
    bool bring_holder_forward(const std::function<bool(std::uintptr_t window)>& activate) const;

  private:
    std::intptr_t file_;  // the OS's handle of the open lock file; -1 for none
    bool held_ = false;
    bool taken_ = false;
};

}  // namespace zephalin::platform
