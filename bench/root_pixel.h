// The floor under a tick, straight from the X server: a pointer query and a 1 × 1 image of the
// root, no more. Include it last: Xlib's macros clash with other headers' names.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zephalin::bench {

// Where the pointer is on the root window; false when it is on another screen.
inline bool root_pointer(Display* display, int& x, int& y) {
    Window root_return = 0;
    Window child = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned int buttons = 0;
    return XQueryPointer(display, DefaultRootWindow(display), &root_return, &child, &x, &y,
                         &window_x, &window_y, &buttons) != 0;
}

// The pixel under the pointer as 0xRRGGBB; -1 when it cannot be read.
inline long root_pixel(Display* display) {
    int x = 0;
    int y = 0;
    if (!root_pointer(display, x, y)) return -1;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    const auto pixel = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return pixel;
}

}  // namespace zephalin::bench
