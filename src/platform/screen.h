// What each OS gives of its screen, and all that the Win32-shaped calls need of it (see
// platform/screen_calls.h): the pointer, the window under a point, and pixels by screen place.
#pragma once

#include "platform/blit_area.h"
#include "platform/services.h"

namespace zephalin::platform {

class Screen {
  public:
    virtual ~Screen() = default;

    virtual bool pointer(Point& point) = 0;
    // The window at a point (the desktop's where no other is); 0 when none can be named.
    virtual Hwnd window_at(Point point) = 0;
    // The window's outer bounds on the screen.
    virtual bool window_rect(Hwnd window, Rect& rect) = 0;
    virtual Hwnd desktop() = 0;
    // What the user sees at a screen point; CLR_INVALID where nothing can be read.
    virtual Color pixel(Point point) = 0;
    // The part of the request that lies on the screen, copied into dest; the rest keeps dest's
    // pixels. False when the screen could not be read.
    virtual bool copy(Surface dest, const BlitArea& request) = 0;
};

}  // namespace zephalin::platform
