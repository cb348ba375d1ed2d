// What the tests ask of the desktop's X server (Xwayland) beyond the harness: Xlib stays here.
#pragma once

#include <string>

#include "tests/e2e/image.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name

namespace zephalin::e2e {

// The display named by $DISPLAY, or null.
_XDisplay* open_x_display();
void close_x_display(_XDisplay* display);

// Whether a viewable window of this _NET_WM_WINDOW_TYPE (e.g. "_NET_WM_WINDOW_TYPE_TOOLTIP")
// is on the screen, managed or not.
bool shows_window_of_type(_XDisplay* display, const std::string& type);

// An X11 window of one colour exactly at `area`, above the desktop's windows; gone with the
// object.
class X11ColourWindow {
  public:
    X11ColourWindow(_XDisplay* display, Rect area, Rgb color);
    ~X11ColourWindow();
    X11ColourWindow(const X11ColourWindow&) = delete;
    X11ColourWindow& operator=(const X11ColourWindow&) = delete;

  private:
    _XDisplay* display_;
    unsigned long window_;
};

}  // namespace zephalin::e2e
