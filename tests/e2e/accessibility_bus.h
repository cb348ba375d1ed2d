// The accessibility bus of a session bus of the test's own, as a desktop session starts it:
// what Qt's bridge and a screen reader find through org.a11y.Bus.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/e2e/child_process.h"
#include "tests/e2e/session_bus.h"

namespace zephalin::e2e {

class AccessibilityBus {
  public:
    // Its files go to dir. Throws when the bus does not come up.
    explicit AccessibilityBus(const std::filesystem::path& dir);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;
    // For DBUS_SESSION_BUS_ADDRESS.
    const std::string& session_address() const { return session_.address(); }

  private:
    SessionBus session_;
    std::unique_ptr<ChildProcess> launcher_;
};

}  // namespace zephalin::e2e
