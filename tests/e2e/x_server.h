// An X server of the test's own, with openbox as its window manager.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/desktop.h"

namespace zephalin::e2e {

// What the server's screen is like. A dpi other than 96 is also given to the toolkits as
// Xft.dpi, as a desktop session does. A second monitor of the same size left of the primary
// makes one screen twice as wide with two Xinerama heads, the primary on the right: Xorg with
// its dummy driver, as Xvfb lays every head at the origin. A resizable screen can grow through
// RandR up to twice its width and height: Xorg with its dummy driver too, as Xvfb's RandR keeps
// the size it started with.
struct ScreenSetup {
    Size size{1280, 1024};
    int depth = 24;
    int dpi = 96;
    bool monitor_left_of_primary = false;
    bool resizable = false;
};

// Xvfb with openbox, on a display number of its own.
class XServer {
  public:
    // Logs and the window manager's configuration go into work_dir.
    explicit XServer(const std::filesystem::path& work_dir, const ScreenSetup& setup = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display_name() const { return display_name_; }
    const ScreenSetup& setup() const { return setup_; }
    Desktop& desktop() { return *desktop_; }
    // Sets a resizable screen and its monitor to a size, one of the dummy driver's modes or one
    // made for it; true once the server has it.
    bool resize(Size to);

  private:
    bool xrandr(const std::vector<std::string>& arguments);
    void start_server(const std::filesystem::path& work_dir);
    std::vector<std::string> xorg_command(const std::filesystem::path& work_dir) const;
    void load_resources(const std::filesystem::path& work_dir);
    void start_window_manager(const std::filesystem::path& work_dir);
    bool window_manager_ready() const;
    bool window_manager_manages_new_windows();

    ScreenSetup setup_;
    std::string display_name_;
    std::unique_ptr<ChildProcess> x_server_;
    std::unique_ptr<ChildProcess> window_manager_;
    std::unique_ptr<Desktop> desktop_;
    std::filesystem::path work_dir_;
};

// A display name on which no X server is running.
std::string unused_display_name();

}  // namespace zephalin::e2e
