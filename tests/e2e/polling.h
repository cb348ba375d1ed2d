// Waiting for what a user would see happen: polls with a deadline, never a bare sleep.
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

namespace zephalin::e2e {

// How long to wait for something a user would see happen at once.
inline constexpr std::chrono::milliseconds kPatience{20'000};
// Starting a program (or a server) can take much longer on a loaded machine.
inline constexpr std::chrono::milliseconds kStartPatience{60'000};

// Polls until the predicate holds or the patience runs out; true when it held.
bool eventually(const std::function<bool()>& predicate,
                std::chrono::milliseconds patience = kPatience);

// What the harness cannot do ends the test with the reason.
[[noreturn]] inline void fail(const std::string& what) {
    throw std::runtime_error(what);
}

}  // namespace zephalin::e2e
