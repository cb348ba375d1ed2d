#include "platform/instance_lock.h"

#include <thread>

#include "platform/durable_file.h"

namespace zephalin::platform {

namespace {

constexpr std::chrono::milliseconds kPoll{20};

// ":1.0" and ":1" are one display; the screen is the part after the dot that follows the number.
std::string_view without_screen(std::string_view display) {
    const std::size_t colon = display.rfind(':');
    const std::size_t dot = display.rfind('.');
    if (colon == std::string_view::npos || dot == std::string_view::npos || dot < colon)
        return display;
    return display.substr(0, dot);
}

}  // namespace

std::string display_in(std::string_view text) {
    const std::size_t first = text.find('\n');
    if (first == std::string_view::npos) return {};
    const std::size_t second = text.find('\n', first + 1);
    if (second == std::string_view::npos) return {};
    return std::string(text.substr(first + 1, second - first - 1));
}

bool same_display(std::string_view a, std::string_view b) {
    return without_screen(a) == without_screen(b);
}

// Read only when it is the user's own regular file: what another user wrote must not choose the
// window that comes forward.
std::optional<std::string> InstanceLock::lock_text() const {
    constexpr std::size_t kLongest = 512;
    std::string text;
    if (durable::read_own(path_, text, kLongest) != durable::Found::kFile) return std::nullopt;
    return text;
}

void InstanceLock::sleep(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

bool InstanceLock::reach_holder(const std::function<bool(const Holder&)>& answer,
                                const Pause& pause) const {
    for (std::chrono::milliseconds waited{0};; waited += kPoll) {
        const std::optional<std::string> text = lock_text();
        // A directory, say, that the holder could not put out of the way: no window comes.
        if (!text) return false;
        const Holder found{window_handle_in(*text), display_in(*text)};
        if (found.window != 0 && answer(found)) return true;
        if (waited >= kHolderPatience) return false;
        pause(kPoll);
    }
}

// A holder that named no display wrote its file before displays were named: it shows here.
InstanceLock::Deferral InstanceLock::defer(std::string_view here,
                                           const std::function<bool(std::uintptr_t)>& activate,
                                           const Pause& pause) const {
    Deferral found{Deferral::Outcome::kUnreachable, {}};
    reach_holder(
        [&](const Holder& holder) {
            if (holder.display.empty() || same_display(holder.display, here)) {
                if (!activate(holder.window)) return false;
                found.outcome = Deferral::Outcome::kBroughtForward;
            } else {
                found = {Deferral::Outcome::kElsewhere, holder.display};
            }
            return true;
        },
        pause);
    return found;
}

std::string elsewhere_message(std::string_view directory, std::string_view display) {
    return "Zephalin already runs for the data directory " + std::string(directory) + ", on " +
           std::string(display) + "; close it there to run it here";
}

std::string unreachable_message(std::string_view directory) {
    return "Zephalin already runs for the data directory " + std::string(directory) +
           ", and its window did not answer";
}

std::string unguarded_message(std::string_view directory) {
    return "cannot make sure that Zephalin runs only once for the data directory " +
           std::string(directory) + ": neither " + std::string(kLockFile) +
           " there nor a lock of the system's could be had, so this copy does not start";
}

}  // namespace zephalin::platform
