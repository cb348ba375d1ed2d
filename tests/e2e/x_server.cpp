/*
 * Brings up an X server with openbox on it, inside a work directory that receives the
 * configurations and logs, and takes both down again. The server reports its display number
 * through a pipe; the name built from it is handed to xrandr, xrdb and openbox as DISPLAY, while
 * desktop_ holds this process's own connection. Startup steps end in fail() with a message when
 * they do not succeed, whereas a resize reports its outcome as a bool. Waits for startup and for
 * helper programs are bounded by kStartPatience.
 */
#include "tests/e2e/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "tests/support/text.h"

namespace zephalin::e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::read_text_file;

XServer::XServer(const fs::path& work_dir, const ScreenSetup& setup)
    : setup_(setup), work_dir_(work_dir) {
    // The server comes first because the later steps need display_name_ and desktop_. Resources
    // are merged before openbox starts, and skipped at 96 dpi.
    start_server(work_dir);
    if (setup_.dpi != 96) load_resources(work_dir);
    start_window_manager(work_dir);
}

XServer::~XServer() {
    // Teardown runs against the order of startup: the window manager goes while its server still
    // runs, and the server goes last.
    if (window_manager_) window_manager_->stop();
    if (desktop_) {
        // The pointer is saved because resetting desktop_ drops the object it comes from. The
        // connection stays open until that object is destroyed.
        Display* display = desktop_->display();
        desktop_.reset();
        XCloseDisplay(display);
    }
    if (x_server_) x_server_->stop();
}

void XServer::start_server(const fs::path& work_dir) {
    int ends[2];
    if (pipe(ends) != 0) fail(std::string("pipe: ") + strerror(errno));
    // Close-on-exec keeps the read end out of the server and of later child processes.
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    const std::string screen = std::to_string(setup_.size.width) + "x" +
                               std::to_string(setup_.size.height) + "x" +
                               std::to_string(setup_.depth);
    // With -displayfd the server picks a free display number itself, so tests run side by side.
    const std::vector<std::string> command =
        setup_.monitor_left_of_primary || setup_.resizable
            ? xorg_command(work_dir)
            : std::vector<std::string>{
                  "Xvfb",      "-displayfd", "3",    "-screen",
                  "0",         screen,       "-dpi", std::to_string(setup_.dpi),
                  "-nolisten", "tcp"};
    const fs::path log = work_dir / "x-server.log";
    // Both command lines name descriptor 3 for -displayfd, so the child has to find the pipe's
    // write end under that number.
    x_server_ = std::make_unique<ChildProcess>(command, Environment{}, work_dir / "x-server.out",
                                               log, ends[1]);
    // With this copy closed, a server that dies early yields end of file on the pipe, and the loop
    // below stops at once instead of waiting out the deadline.
    close(ends[1]);

    std::string number;
    const auto deadline = Clock::now() + kStartPatience;
    // The number arrives as text ended by a newline and may come in pieces, such as "1" and then
    // "2\n". Each poll gets only the time left, so the pieces share one deadline. Timeout, error
    // and end of file all leave the loop without the newline, which the check after it detects.
    while (number.empty() || number.back() != '\n') {
        pollfd readable{ends[0], POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[16];
        ssize_t got = read(ends[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    if (number.empty() || number.back() != '\n')
        fail(command.front() + " did not start; see " + log.string() + ":\n" + read_text_file(log));
    // Drops the newline, so "12\n" gives the display name ":12".
    number.pop_back();
    display_name_ = ":" + number;

    Display* display = XOpenDisplay(display_name_.c_str());
    if (display == nullptr) fail("cannot open the test's X display " + display_name_);
    desktop_ = std::make_unique<Desktop>(display);
}

// Two dummy screens joined by Xinerama, the primary first; or one that RandR resizes, which
// Xinerama would turn off. Wine asserts while it lists the second monitor's modes through the
// VidMode extension, so that is off; no input devices are needed beside XTest's.
std::vector<std::string> XServer::xorg_command(const fs::path& work_dir) const {
    const fs::path config = work_dir / "xorg.conf";
    // The stream is closed when this function returns, so the file is complete before the caller
    // launches the server with it.
    std::ofstream out(config);
    // A resizable screen gets a virtual area twice as large each way, leaving RandR room to grow:
    // 1280x800 starts inside 2560x1600.
    const int grows = setup_.resizable ? 2 : 1;
    const std::string width = std::to_string(setup_.size.width);
    const std::string height = std::to_string(setup_.size.height);
    const std::string virtual_size = std::to_string(grows * setup_.size.width) + " " +
                                     std::to_string(grows * setup_.size.height);
    const std::string depth = std::to_string(setup_.depth);
    const std::vector<const char*> screens = setup_.resizable
                                                 ? std::vector<const char*>{"Primary"}
                                                 : std::vector<const char*>{"Primary", "Left"};
    for (const char* name : screens) {
        out << "Section \"Device\"\n  Identifier \"" << name
            << "\"\n  Driver \"dummy\"\n  VideoRam 65536\nEndSection\n"
            << "Section \"Screen\"\n  Identifier \"" << name << "\"\n  Device \"" << name
            << "\"\n  Monitor \"Monitor\"\n  DefaultDepth " << depth
            << "\n  SubSection \"Display\"\n    Depth " << depth << "\n    Virtual " << virtual_size
            << "\n";
        // Else the driver starts on the largest mode that fits.
        if (setup_.resizable) out << "    Modes \"" << width << "x" << height << "\"\n";
        out << "  EndSubSection\nEndSection\n";
    }
    out << "Section \"Monitor\"\n  Identifier \"Monitor\"\n  HorizSync 5.0-1000.0\n"
        << "  VertRefresh 5.0-200.0\nEndSection\n";
    // Primary stays screen 0 although it sits on the right: at a width of 1280, Left covers x from
    // 0 to 1279 and Primary starts at 1280. Coordinates on the primary monitor are therefore
    // offset by one screen width.
    if (!setup_.resizable)
        out << "Section \"ServerLayout\"\n  Identifier \"Layout\"\n"
            << "  Screen 0 \"Primary\" " << width << " 0\n  Screen 1 \"Left\" 0 0\n"
            << "  Option \"Xinerama\" \"on\"\nEndSection\n";
    out << "Section \"ServerFlags\"\n  Option \"AutoAddDevices\" \"false\"\n"
        << "  Option \"AutoEnableDevices\" \"false\"\n"
        << "  Option \"DisableVidModeExtension\" \"true\"\nEndSection\n";
    return {"Xorg",
            "-displayfd",
            "3",
            "-config",
            config.string(),
            "-logfile",
            (work_dir / "xorg.log").string(),
            "-noreset",
            "-nolisten",
            "tcp",
            "-novtswitch",
            "-sharevts",
            "-dpi",
            std::to_string(setup_.dpi)};
}

// Blocks until the program ends. Only exit status 0 within the time limit counts as success.
bool XServer::xrandr(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"xrandr"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess xrandr(command, Environment{{"DISPLAY=" + display_name_}, {}},
                        work_dir_ / "xrandr.out", work_dir_ / "xrandr.log");
    return xrandr.wait_for_exit(kStartPatience) == ExitStatus::exited_with(0);
}

bool XServer::resize(Size to) {
    const std::string size = std::to_string(to.width) + "x" + std::to_string(to.height);
    // The pointer keeps to the monitor, so the monitor's mode goes with the screen. A size the
    // driver does not list gets a mode of its own: 60 Hz, short blanking, within the monitor's
    // ranges.
    const std::string mode = size + "_test";
    // For 1280x800 the totals are 1440 and 830, and 1440 * 830 * 60 / 1e6 gives a clock of 71.712
    // MHz. The product is formed in int before the division, so the two totals multiplied must
    // stay below about 35.7 million.
    const int htotal = to.width + 160;
    const int vtotal = to.height + 30;
    const std::string clock = std::to_string(htotal * vtotal * 60 / 1e6);  // MHz
    const auto n = [](int value) { return std::to_string(value); };
    // The listed mode is tried first. Only if that fails is a mode created, attached to the output
    // and selected, each step depending on the one before. For 1280x800 the horizontal timings are
    // 1280, 1328, 1360, 1440 and the vertical ones 800, 803, 806, 830.
    if (!xrandr({"--output", "DUMMY0", "--mode", size, "--fb", size}) &&
        !(xrandr({"--newmode", mode, clock, n(to.width), n(to.width + 48), n(to.width + 80),
                  n(htotal), n(to.height), n(to.height + 3), n(to.height + 6), n(vtotal)}) &&
          xrandr({"--addmode", "DUMMY0", mode}) &&
          xrandr({"--output", "DUMMY0", "--mode", mode, "--fb", size})))
        return false;
    // An exit status of 0 is not enough: the size reported through desktop_ has to match the
    // request too.
    const Size now = desktop_->screen_size();
    return now.width == to.width && now.height == to.height;
}

// Qt takes its logical dpi from Xft.dpi, not from the screen's size in millimetres.
void XServer::load_resources(const fs::path& work_dir) {
    const fs::path resources = work_dir / "Xresources";
    // The temporary stream closes at the end of this statement, so xrdb finds the whole line on
    // disk.
    std::ofstream(resources) << "Xft.dpi: " << setup_.dpi << "\n";
    // Without -nocpp, xrdb would pass the file through the C preprocessor first.
    ChildProcess xrdb({"xrdb", "-nocpp", "-merge", resources.string()},
                      Environment{{"DISPLAY=" + display_name_}, {}}, work_dir / "xrdb.out",
                      work_dir / "xrdb.log");
    if (xrdb.wait_for_exit(kStartPatience) != ExitStatus::exited_with(0))
        fail("xrdb could not load " + resources.string() + ":\n" +
             read_text_file(work_dir / "xrdb.log"));
}

void XServer::start_window_manager(const fs::path& work_dir) {
    // A configuration of its own: the user's never matters. Click to focus, no key bindings
    // (they would take the keys the tests press), focus does not follow the mouse.
    fs::path config = work_dir / "openbox-rc.xml";
    std::ofstream(config) << R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Click"><action name="Close"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";
    window_manager_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"openbox", "--config-file", config.string(), "--sm-disable"},
        Environment{
            {"DISPLAY=" + display_name_, "XDG_CONFIG_HOME=" + (work_dir / "config").string(),
             "XDG_CACHE_HOME=" + (work_dir / "cache").string()},
            {}},
        work_dir / "openbox.out", work_dir / "openbox.log");
    // The wait also ends when openbox exits, so a crash is reported without using up the time
    // limit. The check below then tells the two outcomes apart.
    bool ready = eventually([&] { return window_manager_ready() || !window_manager_->running(); },
                            kStartPatience);
    if (!ready || !window_manager_->running())
        fail("openbox did not take the display; see " + (work_dir / "openbox.log").string() +
             ":\n" + read_text_file(work_dir / "openbox.log"));
    if (!window_manager_manages_new_windows())
        fail("openbox does not manage new windows; see " + (work_dir / "openbox.log").string());
}

bool XServer::window_manager_manages_new_windows() {
    // openbox names itself on the root before it handles map requests, and drops the ones that
    // come too early: map a probe until it is managed.
    Desktop& on = *desktop_;
    Display* display = on.display();
    // The probe is not override-redirect, so mapping it is a request that the window manager is
    // expected to handle.
    Window probe = XCreateSimpleWindow(display, on.root(), 0, 0, 1, 1, 0, 0, 0);
    auto managed = [&] {
        std::vector<Window> clients = on.client_list();
        return std::ranges::find(clients, probe) != clients.end();
    };
    const auto deadline = Clock::now() + kStartPatience;
    bool ready = false;
    // Each round repeats the map request and gives it 500 ms to show up in the client list, until
    // the overall deadline passes.
    while (!ready && Clock::now() < deadline) {
        XMapWindow(display, probe);
        XSync(display, False);
        ready = eventually(managed, std::chrono::milliseconds(500));
    }
    // The probe is destroyed whether or not it was managed. Success also requires that it has left
    // the client list, so later code does not count it among the desktop's windows.
    XDestroyWindow(display, probe);
    XSync(display, False);
    return ready && eventually([&] { return !managed(); });
}

bool XServer::window_manager_ready() const {
    // EWMH: the check window names itself, so a stale property from a dead manager does not count.
    auto check = [&](Window window) {
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        Window found = None;
        Display* display = desktop_->display();
        // Accepts exactly one value of type WINDOW. A missing property or another shape leaves
        // found at None.
        if (XGetWindowProperty(display, window, desktop_->atom("_NET_SUPPORTING_WM_CHECK"), 0, 1,
                               False, XA_WINDOW, &type, &format, &count, &remaining,
                               &data) == Success &&
            data != nullptr && type == XA_WINDOW && format == 32 && count == 1)
            found = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        if (data != nullptr) XFree(data);
        return found;
    };
    Window check_window = check(desktop_->root());
    // If the root names window 0x400003, that window must carry the same property with the value
    // 0x400003. With None from the root, the second lookup is skipped.
    return check_window != None && check(check_window) == check_window;
}

// Counts up from 999 and takes the first number with neither a lock file nor a socket: if
// /tmp/.X999-lock exists and nothing belongs to 1000, the result is ":1000". Nothing is created,
// so the name is not reserved for the caller.
std::string unused_display_name() {
    for (int number = 999;; ++number) {
        std::string n = std::to_string(number);
        if (!fs::exists("/tmp/.X" + n + "-lock") && !fs::exists("/tmp/.X11-unix/X" + n))
            return ":" + n;
    }
}

}  // namespace zephalin::e2e
