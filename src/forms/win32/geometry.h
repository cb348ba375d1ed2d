// From the model's twips to the pixels of the window's monitor.
#pragma once

#include "platform/win32/win32_api.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "forms/controls.h"

namespace zephalin::forms::win32 {

inline constexpr double kTwipsPerInch = 1440.0;

struct Scale {
    UINT dpi = USER_DEFAULT_SCREEN_DPI;

    // Rounded to the nearest pixel, a half to the even one.
    int px(std::int32_t twips) const {
        return static_cast<int>(std::nearbyint(twips * static_cast<double>(dpi) / kTwipsPerInch));
    }
    std::int32_t twips(int pixels) const {
        return static_cast<std::int32_t>(std::nearbyint(pixels * kTwipsPerInch / dpi));
    }
    double twips_per_pixel() const { return kTwipsPerInch / dpi; }
};

// Where a control's window lies in its container's client area. A line's window is the box
// its pixels fill, at least one pixel across.
inline RECT native_rect(const Control& control, const Scale& scale) {
    const int left = scale.px(control.Left);
    const int top = scale.px(control.Top);
    if (control.kind() == Kind::Line) {
        const int right = scale.px(control.Left + control.Width);
        const int bottom = scale.px(control.Top + control.Height);
        const int x = std::min(left, right);
        const int y = std::min(top, bottom);
        return {x, y, x + std::max(1, std::abs(right - left)),
                y + std::max(1, std::abs(bottom - top))};
    }
    return {left, top, left + scale.px(control.Width), top + scale.px(control.Height)};
}

}  // namespace zephalin::forms::win32
