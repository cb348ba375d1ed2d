#include "tests/e2e/accessibility_bus.h"

#include "tests/e2e/polling.h"

namespace zephalin::e2e {

namespace fs = std::filesystem;

namespace {

// The launcher owns org.a11y.Bus once the accessibility bus it starts can be asked for.
bool answers(const std::string& session, const fs::path& dir) {
    ChildProcess ask({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                      "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
                     Environment{{"DBUS_SESSION_BUS_ADDRESS=" + session}, {}},
                     dir / "a11y-ask.stdout", dir / "a11y-ask.stderr");
    const auto status = ask.wait_for_exit(kPatience);
    return status && *status == ExitStatus::exited_with(0);
}

}  // namespace

AccessibilityBus::AccessibilityBus(const fs::path& dir) : session_(dir) {
    // Without a display it leaves the X root window alone: the address is the session bus's.
    // Its socket goes into the runtime directory, which is the test's own.
    const fs::path runtime = dir / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    launcher_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
        Environment{{"DBUS_SESSION_BUS_ADDRESS=" + session_.address(),
                     "XDG_RUNTIME_DIR=" + runtime.string()},
                    {"DISPLAY", "AT_SPI_BUS_ADDRESS"}},
        dir / "a11y-bus.stdout", dir / "a11y-bus.stderr");
    if (!eventually([&] { return answers(session_.address(), dir) || !launcher_->running(); },
                    kStartPatience) ||
        !launcher_->running())
        fail("the accessibility bus did not come up; see " + (dir / "a11y-bus.stderr").string());
}

AccessibilityBus::~AccessibilityBus() {
    launcher_->stop();
}

}  // namespace zephalin::e2e
