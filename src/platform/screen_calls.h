// The Win32-shaped screen calls the program makes, written once over any OS's Screen. A drawing
// context is the screen origin of its window: every pixel is read by its screen place, where the
// user sees it, so origins cancel out and a context needs no table and nothing to release.
#pragma once

#include <cstdint>

#include "platform/screen.h"
#include "platform/services.h"

namespace zephalin::platform {

// Screen coordinates on every system fit 16 bits each way, so an origin packs beside a tag.
static_assert(sizeof(Hdc) == 8, "a drawing context packs its origin into 64 bits");
inline constexpr Hdc kDcTag = 0x5A;

constexpr Hdc make_dc(std::int32_t left, std::int32_t top) {
    return kDcTag << 32 | Hdc{static_cast<std::uint16_t>(left)} << 16 |
           Hdc{static_cast<std::uint16_t>(top)};
}

// False for a handle that no make_dc gave.
constexpr bool read_dc(Hdc dc, std::int64_t& left, std::int64_t& top) {
    if (dc >> 32 != kDcTag) return false;
    left = static_cast<std::int16_t>(dc >> 16 & 0xFFFF);
    top = static_cast<std::int16_t>(dc & 0xFFFF);
    return true;
}

class ScreenCalls {
  public:
    explicit ScreenCalls(Screen& screen) : screen_(screen) {}

    bool GetCursorPos(Point& point) { return screen_.pointer(point); }
    Hwnd WindowFromPoint(Point point) { return screen_.window_at(point); }
    Hdc GetWindowDC(Hwnd window);
    bool GetWindowRect(Hwnd window, Rect& rect) { return screen_.window_rect(window, rect); }
    Color GetPixel(Hdc dc, std::int32_t x, std::int32_t y);
    int ReleaseDC(Hwnd window, Hdc dc);
    Hwnd GetDesktopWindow() { return screen_.desktop(); }
    Hdc GetDC(Hwnd window);
    bool BitBlt(Surface dest, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, Hdc src, std::int32_t x_src, std::int32_t y_src,
                std::uint32_t rop);

  private:
    Screen& screen_;
};

}  // namespace zephalin::platform
