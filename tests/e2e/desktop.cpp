/*
 * Drives and observes an X display for the tests: it fakes pointer and key input through XTEST,
 * asks the window manager for focus, and reads pixels back from the root window. Each input call
 * ends in XSync, so the server has processed the request before the test goes on; effects that
 * depend on other clients are polled with eventually() instead. Colours go through the channel
 * masks of the default visual, which the constructor requires to be TrueColor. X errors are
 * swallowed for the whole process, so failures show only in what the Xlib calls return.
 */
#include "tests/e2e/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <bit>
#include <cstdlib>
#include <sstream>
#include <type_traits>

namespace zephalin::e2e {

// The constants and the Window type used by the tests must equal Xlib's own, because they are
// handed to Xlib unconverted, Window even through pointers.
static_assert(kAltL == XK_Alt_L && kEscape == XK_Escape && kSlash == XK_slash);
static_assert(std::is_same_v<Window, ::Window>);

namespace {

// Windows come and go under the test's feet; an X error must never end the test process.
int ignore_x_error(Display*, XErrorEvent*) {
    // Xlib ignores this value. Its default handler would print the error and exit the process.
    return 0;
}

// One channel of a TrueColor visual: where its bits are and how many. Both ways round to the
// nearest level, so that a fixture's colour reads back as itself on a 16-bit screen too.
struct Channel {
    // Must be one unbroken, nonzero run of bits, or shift() and top() make no sense. For 0xF800
    // the shift is 11 and the top level 31.
    unsigned long mask;
    int shift() const { return std::countr_zero(mask); }
    unsigned long top() const { return mask >> shift(); }
    // As the server widens a level for XQueryColor: its bits repeated (abcde gives abcdeabc).
    std::uint8_t to8(unsigned long pixel) const {
        const int bits = std::popcount(mask);
        const unsigned long level = (pixel & mask) >> shift();
        if (bits >= 8) return static_cast<std::uint8_t>(level >> (bits - 8));
        unsigned long widened = 0;
        // Copies of the level are laid down from the top bit until all eight are filled; a
        // negative position means the copy is cut off on the right. With 5 bits the positions are
        // 3 and -2, so level 24 gives 192 | 6 = 198.
        for (int at = 8 - bits; at > -bits; at -= bits)
            widened |= at >= 0 ? level << at : level >> -at;
        return static_cast<std::uint8_t>(widened & 0xFF);
    }
    unsigned long from8(std::uint8_t value) const {
        // Adding 127, half of 255, before the division rounds to the nearest level. With 5 bits,
        // 200 gives 6327 / 255 = 24; it is read back as 198, which gives level 24 again.
        return ((value * top() + 127) / 255) << shift();
    }
};

}  // namespace

Desktop::Desktop(Display* display) : display_(display) {
    // The handler belongs to the process, not to this connection, so it covers every display
    // opened here.
    XSetErrorHandler(ignore_x_error);
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor))
        fail("the X server has no XTEST extension");
    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    // Channel works from the visual's masks alone, which describe a pixel's colour only when no
    // changeable colormap stands between.
    if (visual->c_class != TrueColor) fail("the X server's default visual is not TrueColor");
}

Window Desktop::root() const {
    return DefaultRootWindow(display_);
}

// Asked of the server: when RandR resizes the screen, Xlib's own record of it stays as it was.
Size Desktop::screen_size() const {
    ::Window root_return = None;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (!XGetGeometry(display_, root(), &root_return, &x, &y, &width, &height, &border, &depth))
        fail("XGetGeometry of the root failed");
    return {static_cast<int>(width), static_cast<int>(height)};
}

unsigned long Desktop::atom(const char* name) const {
    return XInternAtom(display_, name, False);
}

std::string Desktop::atom_name(unsigned long atom) const {
    // An unknown atom raises an X error, which the handler swallows, and the call returns null.
    // The name is Xlib's memory, so it is copied before being freed.
    char* name = XGetAtomName(display_, atom);
    if (name == nullptr) return "?";
    std::string result = name;
    XFree(name);
    return result;
}

void Desktop::move_pointer(Point to) {
    // The pointer's screen, not screen 0: under Xinerama a move on screen 0 is taken from that
    // head's corner, not from the root's.
    constexpr int kPointersScreen = -1;
    XTestFakeMotionEvent(display_, kPointersScreen, to.x, to.y, CurrentTime);
    XSync(display_, False);
}

void Desktop::press_button(Button button) {
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
    XSync(display_, False);
}

void Desktop::release_button(Button button) {
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
    XSync(display_, False);
    // A window manager that grabs the pointer to focus a window on the press holds the release
    // back; a move sent before it lands would carry the release elsewhere.
    eventually([&] {
        ::Window root = 0;
        ::Window child = 0;
        int x = 0, y = 0, window_x = 0, window_y = 0;
        unsigned mask = 0;
        XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &window_x,
                      &window_y, &mask);
        // Looks at buttons 1 to 3 only; click_at and drag wait on any_button_down as well, which
        // also covers 4 and 5.
        return (mask & (Button1Mask | Button2Mask | Button3Mask)) == 0;
    });
}

void Desktop::click_at(Point at, Button button) {
    move_pointer(at);
    press_button(button);
    release_button(button);
    // A move that came before the held-back release went through would take it along.
    eventually([&] { return !any_button_down(); });
}

void Desktop::drag(Point from, Point to, int steps, Button button) {
    move_pointer(from);
    press_button(button);
    // Multiplying before dividing keeps the path even and makes the last step land exactly on the
    // target: from 10 to 20 in 4 steps gives 12, 15, 17, 20. With no steps, the button goes down
    // and up at the start point.
    for (int i = 1; i <= steps; ++i)
        move_pointer({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    release_button(button);
    eventually([&] { return !any_button_down(); });
}

void Desktop::press_key(unsigned long keysym) {
    // Finds the key that carries the symbol but presses no modifier with it, so a symbol that
    // needs Shift would come out as the unshifted one.
    KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) fail("no key code for keysym " + std::to_string(keysym));
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XSync(display_, False);
}

void Desktop::release_key(unsigned long keysym) {
    KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) fail("no key code for keysym " + std::to_string(keysym));
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
}

// While the grab holds, key events go to this client and no other, until ungrab_keyboard. Returns
// false when the server refuses, as when another client already has the keyboard grabbed.
bool Desktop::grab_keyboard() {
    const int status =
        XGrabKeyboard(display_, root(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XSync(display_, False);
    return status == GrabSuccess;
}

void Desktop::ungrab_keyboard() {
    XUngrabKeyboard(display_, CurrentTime);
    XSync(display_, False);
}

Point Desktop::pointer() const {
    Window root_return, child;
    int x, y, wx, wy;
    unsigned mask;
    XQueryPointer(display_, root(), &root_return, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
}

bool Desktop::any_button_down() const {
    Window root_return, child;
    int x, y, wx, wy;
    unsigned mask = 0;
    XQueryPointer(display_, root(), &root_return, &child, &x, &y, &wx, &wy, &mask);
    return (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
}

bool Desktop::activate(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: the user asked for it
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = static_cast<long>(active_window());
    // Sent to the root, with the masks a window manager listens on; the window to activate is
    // named inside the message.
    XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
    // The property and the input focus can change at different moments, so both must agree before
    // keys are sent.
    return eventually([&] { return active_window() == window && has_focus(window); });
}

Window Desktop::active_window() const {
    std::vector<unsigned long> active = cardinal_list(root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return active.empty() ? None : active.front();
}

bool Desktop::has_focus(Window window) const {
    Window focus;
    int revert;
    XGetInputFocus(display_, &focus, &revert);
    // The focus may sit on a child of the top-level window.
    while (focus != None && focus != PointerRoot && focus != root()) {
        if (focus == window) return true;
        Window root_return, parent;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, focus, &root_return, &parent, &children, &count)) return false;
        // XQueryTree allocates the child list whether it is wanted or not, so it is freed at each
        // step.
        if (children != nullptr) XFree(children);
        focus = parent;
    }
    return false;
}

Image Desktop::screenshot() const {
    Size size = screen_size();
    return screenshot({0, 0, size.width, size.height});
}

Image Desktop::screenshot(Rect area) const {
    // The area must lie wholly on the screen; otherwise the server refuses the request and the
    // result is null.
    XImage* shot = XGetImage(display_, root(), area.x, area.y, static_cast<unsigned>(area.width),
                             static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (shot == nullptr) {
        std::ostringstream text;
        text << "XGetImage of the root failed for " << area;
        fail(text.str());
    }
    Image image(area.width, area.height);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) image.set({x, y}, rgb_of(XGetPixel(shot, x, y)));
    XDestroyImage(shot);
    return image;
}

Rgb Desktop::pixel_at(Point at) const {
    return screenshot({at.x, at.y, 1, 1}).at({0, 0});
}

unsigned long Desktop::pixel_of(Rgb color) const {
    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    return Channel{visual->red_mask}.from8(color.r) | Channel{visual->green_mask}.from8(color.g) |
           Channel{visual->blue_mask}.from8(color.b);
}

bool Desktop::could_show(Rgb seen, Rgb painted) const {
    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    auto close = [](unsigned long mask, std::uint8_t a, std::uint8_t b) {
        const Channel channel{mask};
        const auto level = [&](std::uint8_t value) {
            return static_cast<long>(channel.from8(value) >> channel.shift());
        };
        // Compares levels, not 8-bit values. Channels of fewer than 8 bits may differ by two
        // levels: with 5 bits, 200 and 210 are levels 24 and 26 and match, while 220 is 27 and
        // does not. Deeper channels must match exactly.
        return std::abs(level(a) - level(b)) <= (channel.top() < 255 ? 2 : 0);
    };
    return close(visual->red_mask, seen.r, painted.r) &&
           close(visual->green_mask, seen.g, painted.g) &&
           close(visual->blue_mask, seen.b, painted.b);
}

unsigned long Desktop::pixel_of_levels(unsigned long red, unsigned long green,
                                       unsigned long blue) const {
    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    const auto at = [](unsigned long mask, unsigned long level) {
        // The shift binds tighter than the mask, so a level too large for its channel is cut off
        // instead of spilling into the next one.
        return level << Channel{mask}.shift() & mask;
    };
    return at(visual->red_mask, red) | at(visual->green_mask, green) | at(visual->blue_mask, blue);
}

// Asks the server, where rgb_of computes the colour locally. The server answers in 16 bits per
// channel, and the high byte is kept: 0xC6C6 becomes 0xC6.
Rgb Desktop::queried_color(unsigned long pixel) const {
    XColor color{};
    color.pixel = pixel;
    XQueryColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &color);
    return {static_cast<std::uint8_t>(color.red >> 8), static_cast<std::uint8_t>(color.green >> 8),
            static_cast<std::uint8_t>(color.blue >> 8)};
}

// Needs no round trip to the server, which matters because screenshot calls it for each pixel.
Rgb Desktop::rgb_of(unsigned long pixel) const {
    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    return {Channel{visual->red_mask}.to8(pixel), Channel{visual->green_mask}.to8(pixel),
            Channel{visual->blue_mask}.to8(pixel)};
}

}  // namespace zephalin::e2e
