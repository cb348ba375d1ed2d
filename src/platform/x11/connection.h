// X11's part of the program's services, through an Xlib connection of its own: the screen, the
// keys the window saw, the window's place and the bell. No Xlib type appears here, so that this
// header can sit beside Qt's (Xlib's macros clash with Qt's names).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/blit_area.h"
#include "platform/data_directory.h"
#include "platform/key_latch.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "platform/x11/pixel_format.h"

// Xlib's own names, declared so that its header stays out of this one.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier)
union _XEvent;     // NOLINT(bugprone-reserved-identifier)

namespace zephalin::x11 {

// Beside the executable for a portable copy, under $XDG_CONFIG_HOME for an installed one.
platform::DataPlaces data_places();

class Connection final : public platform::Screen, public platform::System {
  public:
    // Connects to the display named so, or by $DISPLAY when the name is empty; null when that
    // fails.
    static std::unique_ptr<Connection> open(const std::string& display = {});
    // What open(display) connects to, for a message; empty when neither names one.
    static std::string display_name(const std::string& display = {});

    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The screen's kind, as "8-bit PseudoColor", when Qt cannot paint on it (it needs colour levels
    // in 15 bits or more); empty when it can.
    std::string unsupported_visual() const;
    // A toolkit installs its own X error handlers when it starts; this takes them back for this
    // connection, leaving the toolkit's in charge of its own.
    void install_error_handlers();
    // Shows a window that a toolkit must map itself; answers false for a window it does not own.
    void set_show_hook(std::function<bool(platform::Hwnd)> hook) { show_hook_ = std::move(hook); }
    // Told once each time the pointer comes to where no pixel can be read: on a rootless server
    // (Xwayland) the windows of other programs show nothing to an X client.
    void set_unreadable_hook(std::function<void()> hook) { unreadable_hook_ = std::move(hook); }
    // Fed with the key presses and releases that the program's window received.
    platform::KeyLatch& keys() { return keys_; }
    // Asks the window manager to bring a window of another client to the front and focus it.
    bool activate_window(platform::Hwnd window);

    // The screen as X shows it to this client.
    bool pointer(platform::Point& point) override;
    platform::Hwnd window_at(platform::Point point) override;
    bool window_rect(platform::Hwnd window, platform::Rect& rect) override;
    platform::Hwnd desktop() override { return root_; }
    platform::Color pixel(platform::Point point) override;
    bool copy(platform::Surface dest, const platform::BlitArea& request) override;

    void Sleep(std::uint32_t milliseconds) override;
    void MessageBeep() override;
    bool SetWindowPos(platform::Hwnd window, platform::Hwnd insert_after, std::int32_t x,
                      std::int32_t y, std::int32_t cx, std::int32_t cy,
                      std::uint32_t flags) override;

    char path_separator() const override { return '/'; }
    // Linux's own limit, 4095 bytes, is left to the file calls: a directory that leaves no room
    // for a 255-byte name is not one a program is run from.
    std::size_t max_path_length() const override { return std::numeric_limits<std::size_t>::max(); }

  private:
    using Window = unsigned long;  // Xlib's XID

    explicit Connection(_XDisplay* display);
    static void on_connection_lost(_XDisplay* display, void* self);

    void drain_events();
    void on_event(const _XEvent& event);

    // A window's outer bounds on the screen and the width of its border.
    struct Place {
        platform::Rect outer;
        std::int32_t border = 0;
    };

    bool root_is_readable();
    bool window_place(Window window, Place& place);
    bool query_place(Window window, bool child_of_root, Place& place);
    Window top_level_at(platform::Point point);
    platform::Color read_pixel(Window window, std::int64_t x, std::int64_t y);
    platform::Color read_top_level_pixel(std::int64_t x, std::int64_t y);
    bool shown_source(Window& window, platform::Point& origin, platform::Rect& visible);
    bool window_is_managed(Window window);
    bool send_above(Window window, bool above);
    bool mark_above_before_map(Window window);

    _XDisplay* display_;
    Window root_ = 0;
    std::int32_t screen_width_ = 0;
    std::int32_t screen_height_ = 0;
    bool true_color_ = false;
    int visual_class_ = 0;
    int depth_ = 0;
    PixelFormat format_;
    unsigned long net_wm_state_ = 0;
    unsigned long net_wm_state_above_ = 0;
    unsigned long wm_state_ = 0;
    unsigned long net_supporting_wm_check_ = 0;
    unsigned long net_active_window_ = 0;
    bool lost_ = false;
    // Rootful servers show every window in the root; rootless ones show none there.
    bool reads_root_ = true;
    bool readable_ = true;

    // The pointer as last queried, and the top-level window it was over (0: the root).
    platform::Point pointer_;
    Window window_under_pointer_ = 0;
    // Places of top-level windows, kept current from the root's structure events.
    std::unordered_map<Window, Place> top_levels_;

    platform::KeyLatch keys_;
    std::function<bool(platform::Hwnd)> show_hook_;
    std::function<void()> unreadable_hook_;
};

}  // namespace zephalin::x11
