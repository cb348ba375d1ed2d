// A D-Bus session bus of the test's own, on which only what the test starts offers services.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/e2e/child_process.h"

namespace zephalin::e2e {

// It reads no service files, so no name is started on demand: the system's would start the
// desktop portal for whoever asks for it.
class SessionBus {
  public:
    // Its configuration and output go to dir. Throws when the bus does not come up.
    explicit SessionBus(const std::filesystem::path& dir);
    // For DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return address_; }

  private:
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
};

}  // namespace zephalin::e2e
