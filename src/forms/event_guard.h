// Every event of the model runs through here: nothing it throws reaches a toolkit's event loop
// or the system's window procedure, and each failure leaves one line on stderr.
#pragma once

#include <exception>
#include <utility>

namespace zephalin::forms {

void report_failed_event(const char* what) noexcept;

// Whether the event ran to its end.
template <class Event>
bool guarded(Event&& event) noexcept {
    try {
        std::forward<Event>(event)();
        return true;
    } catch (const std::exception& error) {
        report_failed_event(error.what());
    } catch (...) {
        report_failed_event(nullptr);
    }
    return false;
}

}  // namespace zephalin::forms
