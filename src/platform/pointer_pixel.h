// The colour under the mouse pointer, read through the window found there: where the screen
// shows that window, its own pixel; -1 where none can be read.
#pragma once

#include "platform/services.h"

namespace zephalin::platform {

inline Color pixel_under_pointer(Services& services) {
    Point point;
    Rect rect;
    services.GetCursorPos(point);
    const Hwnd window = services.WindowFromPoint(point);
    const Hdc dc = services.GetWindowDC(window);
    services.GetWindowRect(window, rect);
    const Color color = services.GetPixel(dc, point.x - rect.left, point.y - rect.top);
    services.ReleaseDC(window, dc);
    return color;
}

}  // namespace zephalin::platform
