/*
 * Starts a private dbus-daemon from a configuration written on the spot and waits until it has
 * printed the address clients need. The constructor does it all, so an object that exists has an
 * address to hand out.
 */
#include "tests/e2e/session_bus.h"

#include <fstream>

#include "tests/e2e/polling.h"
#include "tests/support/text.h"

namespace zephalin::e2e {

namespace fs = std::filesystem;

SessionBus::SessionBus(const fs::path& dir) {
    const fs::path config = dir / "session-bus.conf";
    // The system's session bus has the same policy, and its service directories besides.
    std::ofstream(config) << "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:dir="
                          << dir.string()
                          << "</listen>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    const fs::path out = dir / "session-bus.stdout";
    // With --nofork the daemon stays the child held here, so running() tells of the bus itself.
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + config.string(), "--nofork",
                                 "--nopidfile", "--print-address"},
        Environment{}, out, dir / "session-bus.stderr");
    // The address is printed once the bus listens.
    eventually(
        [&] {
            const std::string printed = testing::read_text_file(out);
            // Only a finished line is taken, never half an address, and its newline is cut off
            // because the text goes into an environment variable.
            if (printed.ends_with('\n')) address_ = printed.substr(0, printed.size() - 1);
            // A daemon that ends early stops the wait; the empty address then leads to the failure
            // below.
            return !address_.empty() || !daemon_->running();
        },
        kStartPatience);
    if (address_.empty())
        fail("dbus-daemon gave no address; see " + (dir / "session-bus.stderr").string());
}

}  // namespace zephalin::e2e
