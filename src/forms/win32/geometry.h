// From the model's twips to the pixels of the window's monitor.
#pragma once

#include "platform/win32/win32_api.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "forms/controls.h"
#include "forms/twips.h"

namespace zephalin::forms::win32 {

struct Scale {
    UINT dpi = USER_DEFAULT_SCREEN_DPI;

    int px(std::int32_t twips) const { return to_pixels(twips, twips_per_pixel()); }
    std::int32_t twips(int pixels) const { return to_twips(pixels, twips_per_pixel()); }
    double twips_per_pixel() const { return forms::twips_per_pixel(static_cast<double>(dpi)); }
};

// Where a control's window lies in its container's client area. A line's window is the box
// its pixels fill, at least one pixel across.
inline RECT native_rect(const Control& control, const Scale& scale) {
    const double twips_per_pixel = scale.twips_per_pixel();
    const PixelRect edges = to_pixels(control.Left, control.Top, control.Width, control.Height,
                                      twips_per_pixel, twips_per_pixel);
    if (control.kind() == Kind::Line) {
        const int x = std::min(edges.left, edges.right);
        const int y = std::min(edges.top, edges.bottom);
        return {x, y, x + std::max(1, std::abs(edges.width())),
                y + std::max(1, std::abs(edges.height()))};
    }
    return {edges.left, edges.top, edges.right, edges.bottom};
}

}  // namespace zephalin::forms::win32
