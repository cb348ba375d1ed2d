#include "platform/x11/connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "platform/data_directory.h"

namespace zephalin::x11 {

namespace {

// The connection whose errors are ours; Xlib's handlers are process-wide, so those of any other
// connection go on to the handler that was there before.
Display* g_display = nullptr;
XErrorHandler g_previous_error_handler = nullptr;
XIOErrorHandler g_previous_io_error_handler = nullptr;

// A failed request reads as its neutral result (a null image, a failed status), never as an exit.
int on_x_error(Display* display, XErrorEvent* event) {
    if (display == g_display) return 0;
    return g_previous_error_handler ? g_previous_error_handler(display, event) : 0;
}

// Returning lets Xlib go on to the exit handler of the connection, which keeps the program alive.
int on_io_error(Display* display) {
    if (display == g_display) return 0;
    return g_previous_io_error_handler ? g_previous_io_error_handler(display) : 0;
}

std::string executable_directory() {
    std::array<char, 4096> buffer{};
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return ".";
    const std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string home_directory() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

enum class PropertyState { Absent, Present, Failed };

PropertyState property_state(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType,
                                          &type, &format, &count, &remaining, &data);
    if (data) XFree(data);
    if (status != Success) return PropertyState::Failed;
    return type == None ? PropertyState::Absent : PropertyState::Present;
}

}  // namespace

// An installed copy finds its shipped files from where it runs, so that a package built for
// another prefix than the one configured still finds them; the configured place comes last.
platform::DataPlaces data_places() {
    const std::string program = executable_directory();
    const char* xdg_config_home = std::getenv("XDG_CONFIG_HOME");
    const std::string name_table(platform::kNameTableFile);
    platform::DataPlaces places;
    places.program_directory = program;
    places.user_directory =
        platform::xdg_user_directory(xdg_config_home ? xdg_config_home : "", home_directory());
    places.installed_marker = program + "/" ZEPHALIN_DATA_FROM_BIN "/" + name_table;
    places.shipped_name_tables = {program + "/" + name_table, places.installed_marker,
                                  ZEPHALIN_INSTALLED_DATA_DIR "/" + name_table};
    return places;
}

std::unique_ptr<Connection> Connection::open(const std::string& display) {
    Display* connection = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!connection) return nullptr;
    return std::unique_ptr<Connection>(new Connection(connection));
}

std::string Connection::display_name(const std::string& display) {
    const char* name = XDisplayName(display.empty() ? nullptr : display.c_str());
    return name ? name : "";
}

Connection::Connection(Display* display) : display_(display) {
    const int screen = DefaultScreen(display_);
    root_ = RootWindow(display_, screen);
    screen_width_ = DisplayWidth(display_, screen);
    screen_height_ = DisplayHeight(display_, screen);

    const Visual* visual = DefaultVisual(display_, screen);
    true_color_ = visual->c_class == TrueColor || visual->c_class == DirectColor;
    visual_class_ = visual->c_class;
    depth_ = DefaultDepth(display_, screen);
    format_ = PixelFormat(visual->red_mask, visual->green_mask, visual->blue_mask);

    std::array<char*, 5> names = {
        const_cast<char*>("_NET_WM_STATE"), const_cast<char*>("_NET_WM_STATE_ABOVE"),
        const_cast<char*>("WM_STATE"), const_cast<char*>("_NET_SUPPORTING_WM_CHECK"),
        const_cast<char*>("_NET_ACTIVE_WINDOW")};
    std::array<Atom, 5> atoms{};
    XInternAtoms(display_, names.data(), static_cast<int>(names.size()), False, atoms.data());
    net_wm_state_ = atoms[0];
    net_wm_state_above_ = atoms[1];
    wm_state_ = atoms[2];
    net_supporting_wm_check_ = atoms[3];
    net_active_window_ = atoms[4];

    // Moves and closings of top-level windows keep the cache of their places current; the
    // root's own changes of size keep the screen's bounds current.
    XSelectInput(display_, root_, SubstructureNotifyMask | StructureNotifyMask);
    XSetIOErrorExitHandler(display_, &Connection::on_connection_lost, this);
    install_error_handlers();
    reads_root_ = root_is_readable();
}

// A rootless server (Xwayland beside a Wayland desktop) refuses to read its root.
bool Connection::root_is_readable() {
    XImage* image = XGetImage(display_, root_, 0, 0, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    XDestroyImage(image);
    return true;
}

Connection::~Connection() {
    if (g_display == display_) g_display = nullptr;
    XCloseDisplay(display_);
}

std::string Connection::unsupported_visual() const {
    constexpr int kLeastDepth = 15;
    if (true_color_ && depth_ >= kLeastDepth) return {};
    constexpr std::array<const char*, 6> kClasses = {"StaticGray",  "GrayScale", "StaticColor",
                                                     "PseudoColor", "TrueColor", "DirectColor"};
    const bool known = visual_class_ >= 0 && visual_class_ < static_cast<int>(kClasses.size());
    return std::to_string(depth_) + "-bit " +
           (known ? kClasses[static_cast<std::size_t>(visual_class_)] : "colour");
}

void Connection::install_error_handlers() {
    g_display = display_;
    if (const XErrorHandler previous = XSetErrorHandler(on_x_error); previous != on_x_error)
        g_previous_error_handler = previous;
    if (const XIOErrorHandler previous = XSetIOErrorHandler(on_io_error); previous != on_io_error)
        g_previous_io_error_handler = previous;
}

void Connection::on_connection_lost(Display*, void* self) {
    auto& connection = *static_cast<Connection*>(self);
    if (connection.lost_) return;
    connection.lost_ = true;
    std::fputs("zephalin: lost the connection to the X display; the screen reads as unreadable\n",
               stderr);
}

// Only what earlier replies brought along: asking the connection for more would cost a system
// call on every tick, and the pointer query that follows reads whatever came meanwhile.
void Connection::drain_events() {
    while (!lost_ && XEventsQueued(display_, QueuedAlready) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        on_event(event);
    }
}

void Connection::on_event(const XEvent& event) {
    switch (event.type) {
        case ConfigureNotify: {
            const XConfigureEvent& configure = event.xconfigure;
            if (configure.window == root_) {
                screen_width_ = configure.width;
                screen_height_ = configure.height;
            } else if (const auto cached = top_levels_.find(configure.window);
                       cached != top_levels_.end() && configure.event == root_) {
                const int border = 2 * configure.border_width;
                cached->second = {{configure.x, configure.y, configure.x + configure.width + border,
                                   configure.y + configure.height + border},
                                  configure.border_width};
            }
            break;
        }
        case DestroyNotify:
            top_levels_.erase(event.xdestroywindow.window);
            break;
        case UnmapNotify:
            top_levels_.erase(event.xunmap.window);
            break;
        case ReparentNotify:
            top_levels_.erase(event.xreparent.window);
            break;
        default:
            break;
    }
}

bool Connection::pointer(platform::Point& point) {
    if (lost_) return false;
    Window root = None;
    Window child = None;
    int root_x = 0;
    int root_y = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned int buttons = 0;
    const bool queried = XQueryPointer(display_, root_, &root, &child, &root_x, &root_y, &window_x,
                                       &window_y, &buttons);
    // The events that came before the reply describe the screen the reply was made on.
    drain_events();
    if (!queried) {
        window_under_pointer_ = None;
        return false;
    }
    pointer_ = {root_x, root_y};
    window_under_pointer_ = child;
    point = pointer_;
    return true;
}

// The pointer query has already named the top-level window under the pointer, so the tick asks
// nothing more here; its place comes from the cache. Every pixel is read by its screen place
// anyway (through the root, or on a rootless server through the top-level window there), so
// the window's origin cancels out, and the cache cannot make a sample wrong.
platform::Hwnd Connection::window_at(platform::Point point) {
    if (lost_) return root_;
    const Window window = top_level_at(point);
    return window != None ? window : root_;
}

Connection::Window Connection::top_level_at(platform::Point point) {
    if (point.x == pointer_.x && point.y == pointer_.y) return window_under_pointer_;
    Window child = None;
    int x = 0;
    int y = 0;
    if (!XTranslateCoordinates(display_, root_, root_, point.x, point.y, &x, &y, &child))
        return None;
    return child;
}

bool Connection::window_place(Window window, Place& place) {
    if (window == root_) {
        place = {{0, 0, screen_width_, screen_height_}, 0};
        return true;
    }
    if (const auto cached = top_levels_.find(window); cached != top_levels_.end()) {
        place = cached->second;
        return true;
    }
    const bool top_level = window == window_under_pointer_;
    if (!query_place(window, top_level, place)) return false;
    if (top_level) top_levels_.emplace(window, place);
    return true;
}

bool Connection::query_place(Window window, bool child_of_root, Place& place) {
    Window root = None;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (!XGetGeometry(display_, window, &root, &x, &y, &width, &height, &border, &depth))
        return false;
    if (!child_of_root) {
        Window child = None;
        if (!XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child)) return false;
        x -= static_cast<int>(border);
        y -= static_cast<int>(border);
    }
    const int outer_width = static_cast<int>(width + 2 * border);
    const int outer_height = static_cast<int>(height + 2 * border);
    place = {{x, y, x + outer_width, y + outer_height}, static_cast<std::int32_t>(border)};
    return true;
}

bool Connection::window_rect(platform::Hwnd window, platform::Rect& rect) {
    Place place;
    if (lost_ || !window_place(window, place)) return false;
    rect = place.outer;
    return true;
}

platform::Color Connection::pixel(platform::Point point) {
    if (lost_ || !true_color_) return platform::CLR_INVALID;
    const std::int64_t screen_x = point.x;
    const std::int64_t screen_y = point.y;
    if (screen_x < 0 || screen_y < 0 || screen_x >= screen_width_ || screen_y >= screen_height_)
        return platform::CLR_INVALID;
    if (reads_root_) return read_pixel(root_, screen_x, screen_y);
    const platform::Color color = read_top_level_pixel(screen_x, screen_y);
    const bool was_readable = std::exchange(readable_, color != platform::CLR_INVALID);
    if (was_readable && !readable_ && unreadable_hook_) unreadable_hook_();
    return color;
}

platform::Color Connection::read_top_level_pixel(std::int64_t x, std::int64_t y) {
    const platform::Point point{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    const Window window = top_level_at(point);
    Place place;
    if (window == None || !window_place(window, place)) return platform::CLR_INVALID;
    return read_pixel(window, x - place.outer.left - place.border,
                      y - place.outer.top - place.border);
}

platform::Color Connection::read_pixel(Window window, std::int64_t x, std::int64_t y) {
    XImage* image = XGetImage(display_, window, static_cast<int>(x), static_cast<int>(y), 1, 1,
                              AllPlanes, ZPixmap);
    if (!image) return platform::CLR_INVALID;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return format_.to_color(pixel);
}

// The X server's bell, at the volume the user set for it.
void Connection::MessageBeep() {
    if (lost_) return;
    XBell(display_, 0);
    XFlush(display_);
}

void Connection::Sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool Connection::copy(platform::Surface dest, const platform::BlitArea& request) {
    if (lost_ || !true_color_) return false;
    Window window = None;
    platform::Point origin;
    platform::Rect visible;
    if (!shown_source(window, origin, visible)) return true;
    const std::optional<platform::BlitArea> area =
        platform::blit_area(visible, dest.width, dest.height, request);
    if (!area) return true;

    XImage* image = XGetImage(display_, window, area->src_x - origin.x, area->src_y - origin.y,
                              static_cast<unsigned int>(area->width),
                              static_cast<unsigned int>(area->height), AllPlanes, ZPixmap);
    if (!image) return false;
    // The usual 32-bit image in this machine's byte order is read as it lies; XGetPixel, a call
    // per pixel, would cost more than the copy from the server.
    const bool direct =
        image->bits_per_pixel == 32 &&
        image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
    for (std::int32_t row = 0; row < area->height; ++row) {
        std::int32_t* line =
            dest.pixels + std::int64_t{area->dest_y + row} * dest.width + area->dest_x;
        const char* in = image->data + std::int64_t{row} * image->bytes_per_line;
        for (std::int32_t column = 0; column < area->width; ++column) {
            std::uint32_t pixel = 0;
            if (direct)
                std::memcpy(&pixel, in + 4 * std::int64_t{column}, sizeof pixel);
            else
                pixel = static_cast<std::uint32_t>(XGetPixel(image, column, row));
            line[column] = format_.to_color(pixel);
        }
    }
    XDestroyImage(image);
    return true;
}

// Where a screen copy reads: the root, or on a rootless server the window under the pointer (a
// capture is centred on it): the screen place of its inside's origin, and what of its inside
// lies on the screen.
bool Connection::shown_source(Window& window, platform::Point& origin, platform::Rect& visible) {
    Place place;
    window = reads_root_ ? root_ : window_under_pointer_;
    if (window == None || !window_place(window, place)) return false;
    origin = {place.outer.left + place.border, place.outer.top + place.border};
    visible = {std::max(0, origin.x), std::max(0, origin.y),
               std::min(screen_width_, place.outer.right - place.border),
               std::min(screen_height_, place.outer.bottom - place.border)};
    return true;
}

// The window manager ignores state requests for a window it does not manage yet, and a window
// that was just shown is being taken over at this moment: wait for that, briefly.
bool Connection::window_is_managed(Window window) {
    if (property_state(display_, root_, net_supporting_wm_check_) != PropertyState::Present)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        switch (property_state(display_, window, wm_state_)) {
            case PropertyState::Present:
                return true;
            case PropertyState::Failed:
                return false;
            case PropertyState::Absent:
                break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool Connection::send_above(Window window, bool above) {
    if (!window_is_managed(window)) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = net_wm_state_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = above ? 1 : 0;  // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
    event.xclient.data.l[1] = static_cast<long>(net_wm_state_above_);
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = 1;  // from an ordinary application
    return XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask,
                      &event) != 0;
}

// A window not shown yet carries its state itself, and the window manager reads it as it takes
// the window over: no waiting for that, as a request to change the state would need.
bool Connection::mark_above_before_map(Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsUnmapped)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    bool present = false;
    if (XGetWindowProperty(display_, window, net_wm_state_, 0, 1024, False, XA_ATOM, &type, &format,
                           &count, &remaining, &data) == Success &&
        type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        present = std::find(atoms, atoms + count, net_wm_state_above_) != atoms + count;
    }
    if (data) XFree(data);
    if (!present) {
        const unsigned long above = net_wm_state_above_;
        XChangeProperty(display_, window, net_wm_state_, XA_ATOM, 32, PropModeAppend,
                        reinterpret_cast<const unsigned char*>(&above), 1);
    }
    // A toolkit that maps the window itself reads the state first, on a connection of its own.
    XSync(display_, False);
    return true;
}

bool Connection::activate_window(platform::Hwnd window) {
    XWindowAttributes attributes{};
    if (lost_ || window == 0 || !XGetWindowAttributes(display_, window, &attributes)) return false;
    if (property_state(display_, root_, net_supporting_wm_check_) != PropertyState::Present) {
        XRaiseWindow(display_, window);
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    } else {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = net_active_window_;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // as a pager asks: the user wants that window
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    }
    XSync(display_, False);
    return !lost_;
}

bool Connection::SetWindowPos(platform::Hwnd window, platform::Hwnd insert_after, std::int32_t x,
                              std::int32_t y, std::int32_t cx, std::int32_t cy,
                              std::uint32_t flags) {
    if (lost_ || window == 0) return false;
    const Window target = window;
    bool marked_above = false;
    if (flags & platform::SWP_SHOWWINDOW) {
        marked_above = insert_after == platform::HWND_TOPMOST && mark_above_before_map(target);
        if (!(show_hook_ && show_hook_(window))) XMapWindow(display_, target);
    }
    XWindowChanges changes{};
    unsigned int mask = 0;
    if (!(flags & platform::SWP_NOMOVE)) {
        changes.x = x;
        changes.y = y;
        mask |= CWX | CWY;
    }
    if (!(flags & platform::SWP_NOSIZE)) {
        changes.width = std::max(1, cx);
        changes.height = std::max(1, cy);
        mask |= CWWidth | CWHeight;
    }
    if (mask) XConfigureWindow(display_, target, mask, &changes);
    bool placed = true;
    if (!marked_above &&
        (insert_after == platform::HWND_TOPMOST || insert_after == platform::HWND_NOTOPMOST))
        placed = send_above(target, insert_after == platform::HWND_TOPMOST);
    XFlush(display_);
    return placed;
}

}  // namespace zephalin::x11
