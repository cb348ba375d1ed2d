// One running copy per data directory. The copy that starts first holds two locks: a name of the
// system's made from the directory's identity (an abstract socket name on Linux, a named mutex on
// Windows), which no file can block, and a lock on a file there, into which it writes its
// window's handle and its display for a later copy to find. Either one held by another process
// means another copy runs. Both go with the process that holds them, however that ends, so a
// crash leaves nothing that keeps a copy out.
#pragma once

#include <charconv>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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

// The holder's display: the line after the handle, whole; empty for none.
std::string display_in(std::string_view text);

// What the holder wrote: its window and the display it shows on.
struct Holder {
    std::uintptr_t window = 0;
    std::string display;
};

class InstanceLock {
  public:
    InstanceLock(std::string_view directory, char separator);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Another running copy holds the directory.
    bool taken() const noexcept { return name_taken_ || file_taken_; }
    // Neither lock could be had: whether another copy runs cannot be known.
    bool unguarded() const noexcept { return !taken() && !name_held_ && !file_held_; }
    // Names this copy's window and display, once it has them, for a later copy to find.
    void publish(std::uintptr_t window, std::string_view display);

    using Pause = std::function<void(std::chrono::milliseconds)>;
    // Hands what the holder named to answer until answer takes it, waiting as long as a starting
    // holder may take to name its window; false when it never did, or cannot: the lock file is
    // none that a window could be named in. The pauses add up to the wait.
    bool reach_holder(const std::function<bool(const Holder&)>& answer,
                      const Pause& pause = sleep) const;
    static constexpr std::chrono::milliseconds kHolderPatience{5000};

    // What a copy that finds the directory taken comes to: the holder's window brought forward
    // by activate when it shows on this copy's display (here); else where it shows, for the user
    // here to be told.
    struct Deferral {
        enum class Outcome { kBroughtForward, kElsewhere, kUnreachable } outcome;
        std::string display;  // the holder's, when elsewhere
    };
    Deferral defer(std::string_view here, const std::function<bool(std::uintptr_t)>& activate,
                   const Pause& pause = sleep) const;

  private:
    static void sleep(std::chrono::milliseconds duration);
    // The lock file's text; none when no regular file stands at its name.
    std::optional<std::string> lock_text() const;

    std::string path_;
    std::intptr_t name_ = -1;  // the OS's handle of the held name; -1 for none
    std::intptr_t file_ = -1;  // the OS's handle of the open lock file; -1 for none
    bool name_held_ = false;
    bool name_taken_ = false;
    bool file_held_ = false;
    bool file_taken_ = false;
};

// Whether two displays as the holder and a later copy name them are one: the screen aside.
bool same_display(std::string_view a, std::string_view b);

// What a copy that cannot run says, on stderr and in a window of its own on its display.
std::string elsewhere_message(std::string_view directory, std::string_view display);
std::string unreachable_message(std::string_view directory);
std::string unguarded_message(std::string_view directory);

}  // namespace zephalin::platform
