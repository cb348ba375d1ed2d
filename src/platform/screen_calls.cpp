#include "platform/screen_calls.h"

namespace zephalin::platform {

namespace {

bool fits(std::int64_t value) {
    return value == static_cast<std::int32_t>(value);
}

}  // namespace

// A window whose place cannot be learnt reads from the screen's origin: its caller, failing the
// same way, takes nothing off the pointer's place.
Hdc ScreenCalls::GetWindowDC(Hwnd window) {
    Rect rect;
    if (!screen_.window_rect(window, rect)) return make_dc(0, 0);
    return make_dc(rect.left, rect.top);
}

Color ScreenCalls::GetPixel(Hdc dc, std::int32_t x, std::int32_t y) {
    std::int64_t left = 0;
    std::int64_t top = 0;
    if (!read_dc(dc, left, top) || !fits(left + x) || !fits(top + y)) return CLR_INVALID;
    return screen_.pixel({static_cast<std::int32_t>(left + x), static_cast<std::int32_t>(top + y)});
}

int ScreenCalls::ReleaseDC(Hwnd, Hdc dc) {
    std::int64_t left = 0;
    std::int64_t top = 0;
    return read_dc(dc, left, top) ? 1 : 0;
}

// The desktop's whole and its area are the same; another window's area is its whole here, as
// only its place matters.
Hdc ScreenCalls::GetDC(Hwnd window) {
    return window == screen_.desktop() ? make_dc(0, 0) : GetWindowDC(window);
}

bool ScreenCalls::BitBlt(Surface dest, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height, Hdc src, std::int32_t x_src, std::int32_t y_src,
                         std::uint32_t rop) {
    std::int64_t left = 0;
    std::int64_t top = 0;
    if (rop != SRCCOPY || !dest.pixels || dest.width < 0 || dest.height < 0 ||
        !read_dc(src, left, top))
        return false;
    // Beyond the 32-bit range nothing asked for is on the screen.
    if (!fits(left + x_src) || !fits(top + y_src)) return true;
    return screen_.copy(dest, {x, y, static_cast<std::int32_t>(left + x_src),
                               static_cast<std::int32_t>(top + y_src), width, height});
}

}  // namespace zephalin::platform
