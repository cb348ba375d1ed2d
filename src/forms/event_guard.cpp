/*
 * Writes a failed event's message to stderr, with fixed text in place of a null or empty one.
 */
#include "forms/event_guard.h"

#include <cstdio>

namespace zephalin::forms {

void report_failed_event(const char* what) noexcept {
    std::fprintf(stderr, "zephalin: %s\n", what && *what ? what : "an event failed");
}

}  // namespace zephalin::forms
