/*
 * Gives tests a narrow Xlib view of an X display: opening and closing a connection, searching it
 * for a visible window of a given type, and putting a plain coloured window on it. The caller owns
 * the connection and passes it to each call. A coloured window keeps that pointer for its
 * destructor, so it must go before the connection is closed.
 */
#include "tests/e2e/wayland/xwayland.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zephalin::e2e {

namespace {

// The property holds a list of atoms, and a match anywhere in it counts. At most 16 entries are
// read. A window without the property gives format 0 and no entries, hence false.
bool has_type(Display* display, Window window, Atom property, Atom wanted) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 16, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) != Success)
        return false;
    bool found = false;
    if (data && format == 32) {
        // Xlib returns format 32 items as longs, 8 bytes each on 64-bit Linux, so a cast to a
        // 32-bit type would misread the list.
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == wanted;
    }
    if (data) XFree(data);
    return found;
}

}  // namespace

Display* open_x_display() {
    return XOpenDisplay(nullptr);
}

void close_x_display(Display* display) {
    if (display) XCloseDisplay(display);
}

bool shows_window_of_type(Display* display, const std::string& type) {
    const Atom property = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom wanted = XInternAtom(display, type.c_str(), False);
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        found = XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable &&
                has_type(display, children[i], property, wanted);
    }
    if (children) XFree(children);
    return found;
}

X11ColourWindow::X11ColourWindow(Display* display, Rect area, Rgb color) : display_(display) {
    XSetWindowAttributes attributes{};
    // Override-redirect keeps a window manager from moving, framing or restacking the window.
    attributes.override_redirect = True;
    // Packs the colour as 0xRRGGBB: 255, 128, 0 becomes 0xFF8000. This relies on a visual with
    // that channel layout.
    attributes.background_pixel = static_cast<unsigned long>(color.r) << 16 |
                                  static_cast<unsigned long>(color.g) << 8 | color.b;
    window_ = XCreateWindow(display, DefaultRootWindow(display), area.x, area.y,
                            static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                            0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, window_);
    // Xlib buffers requests, so without the flush the window could stay unseen until some later
    // call.
    XFlush(display);
}

X11ColourWindow::~X11ColourWindow() {
    XDestroyWindow(display_, window_);
    XFlush(display_);
}

}  // namespace zephalin::e2e
