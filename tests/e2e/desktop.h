// One client connection to an X server: the user's input, the screen, window properties,
// and fixture windows of known colours.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/image.h"
#include "tests/e2e/polling.h"

// Xlib's own header stays out of the tests: its macros (None, Bool, Status) clash with theirs.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name

namespace zephalin::e2e {

using Window = unsigned long;  // an X resource id, as Xlib's Window
inline constexpr Window kNoWindow = 0;

enum class Button : unsigned { left = 1, middle = 2, right = 3 };

// How long a paste waits for the clipboard's owner to answer before it asks again.
inline constexpr std::chrono::milliseconds kSelectionPatience{5'000};

// The keysyms the tests press (X11/keysym.h).
inline constexpr unsigned long kAltL = 0xffe9;
inline constexpr unsigned long kEscape = 0xff1b;
inline constexpr unsigned long kSlash = 0x2f;
inline constexpr unsigned long kSpace = 0x20;
inline constexpr unsigned long kTab = 0xff09;
inline constexpr unsigned long kRight = 0xff53;
inline constexpr unsigned long kF4 = 0xffc1;

// _MOTIF_WM_HINTS: what the window asks of its frame.
struct MotifHints {
    static constexpr unsigned long kFunctionsFlag = 1, kDecorationsFlag = 2;
    static constexpr unsigned long kDecorAll = 1, kDecorTitle = 8, kDecorMinimize = 32,
                                   kDecorMaximize = 64;
    unsigned long flags = 0;
    unsigned long functions = 0;
    unsigned long decorations = 0;
    // With kDecorAll set, the listed decorations are the ones taken away.
    bool decorated_with(unsigned long decoration) const {
        if (!(flags & kDecorationsFlag)) return true;
        bool listed = decorations & decoration;
        return decorations & kDecorAll ? !listed : listed;
    }
};

struct SizeHints {
    std::optional<Size> min;
    std::optional<Size> max;
};

// A window the harness shows as a fixture; destroyed at the end.
class FixtureWindow {
  public:
    FixtureWindow(_XDisplay* display, Window window) : display_(display), window_(window) {}
    ~FixtureWindow();
    FixtureWindow(const FixtureWindow&) = delete;
    FixtureWindow& operator=(const FixtureWindow&) = delete;
    Window window() const { return window_; }

  private:
    _XDisplay* display_;
    Window window_;
};

enum class WindowKind {
    override_redirect,  // exactly where asked, above every managed window
    managed,            // an ordinary window: decorated, placed and stacked by the window manager
};

// One client connection to an X server: the user's input, the screen, window properties.
class Desktop {
  public:
    explicit Desktop(_XDisplay* display);
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    _XDisplay* display() const { return display_; }
    Window root() const;
    Size screen_size() const;
    unsigned long atom(const char* name) const;
    std::string atom_name(unsigned long atom) const;

    // Input through XTest, in root coordinates.
    void move_pointer(Point to);
    void press_button(Button button = Button::left);
    void release_button(Button button = Button::left);
    void click_at(Point at, Button button = Button::left);
    void drag(Point from, Point to, int steps = 10, Button button = Button::left);
    void press_key(unsigned long keysym);
    void release_key(unsigned long keysym);
    // Takes the keyboard from every other client, as a window manager does for its Alt+Tab: the
    // keys that come next, releases too, reach this client only. False when the server refuses.
    bool grab_keyboard();
    void ungrab_keyboard();
    Point pointer() const;
    // Whether the server still has a button down: openbox holds the pointer on a press in a
    // window until it has focused and raised it, so the release may not have gone through yet.
    bool any_button_down() const;
    // Asks the window manager as a pager would, then polls until the window has the focus.
    bool activate(Window window);
    Window active_window() const;
    bool has_focus(Window window) const;

    // What the user sees, in root coordinates.
    Image screenshot() const;
    Image screenshot(Rect area) const;
    Rgb pixel_at(Point at) const;
    // A colour as the screen shows it: itself at depth 24, the nearest it has at depth 16.
    Rgb as_shown(Rgb color) const { return rgb_of(pixel_of(color)); }
    // Whether a pixel seen could be a colour painted: at depth 16 a painter may land a level
    // or two away (Wine paints 255,192,192 as 255,198,197), at depth 24 it is exact.
    bool could_show(Rgb seen, Rgb painted) const;
    // The pixel of the default visual that holds these levels of its channels, and the colour
    // the server says it is (XQueryColor, the top 8 of its 16 bits).
    unsigned long pixel_of_levels(unsigned long red, unsigned long green, unsigned long blue) const;
    Rgb queried_color(unsigned long pixel) const;

    // Window properties.
    std::vector<Window> client_list() const;     // _NET_CLIENT_LIST
    std::vector<Window> stacking_order() const;  // _NET_CLIENT_LIST_STACKING, bottom first
    std::optional<std::string> net_wm_name(Window window) const;  // _NET_WM_NAME
    std::optional<std::string> wm_name(Window window) const;      // WM_NAME
    std::string title(Window window) const;                       // as a window manager shows it
    std::vector<std::string> atom_list(Window window, const char* property) const;
    std::vector<std::string> net_wm_state(Window window) const;
    std::vector<std::string> allowed_actions(Window window) const;
    std::vector<std::string> protocols(Window window) const;  // WM_PROTOCOLS
    SizeHints size_hints(Window window) const;
    std::optional<MotifHints> motif_hints(Window window) const;
    std::optional<Rect> inner_rect(Window window) const;  // the client area
    bool viewable(Window window) const;
    bool send_delete_window(Window window);  // false when the window does not take it
    // Asks the window manager, as a pager would, to put the window's inner area at `to`; polls
    // until it is there.
    bool move_window(Window window, Point to);

    // The CLIPBOARD as UTF8_STRING, read as any other client would; nothing when no one owns
    // it, the owner refuses, or it leaves the request unanswered for `patience`. A paste gives
    // up after a few seconds (Qt's after five) and the user pastes again: Wine makes a new
    // selection window for every clipboard change, and a request that reaches the old one may
    // never be answered.
    std::optional<std::string> clipboard_text(
        std::chrono::milliseconds patience = kSelectionPatience);

    // Fixtures, shown and polled until their pixels are on screen (throws when they never are).
    std::unique_ptr<FixtureWindow> show_color_window(
        Rect area, Rgb color, WindowKind kind = WindowKind::override_redirect);
    std::unique_ptr<FixtureWindow> show_image_window(
        Point at, const Image& image, WindowKind kind = WindowKind::override_redirect);

  private:
    Window create_window(Rect area, WindowKind kind);
    void map_and_wait(Window window, WindowKind kind, const Image& expected);
    unsigned long pixel_of(Rgb color) const;
    Rgb rgb_of(unsigned long pixel) const;
    std::vector<unsigned long> cardinal_list(Window window, const char* property,
                                             unsigned long type) const;

    _XDisplay* display_;
};

}  // namespace zephalin::e2e
