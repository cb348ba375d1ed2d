// Esc copies the screen around the pointer into three buffers of different sizes; the image
// shows one of them stretched, so the smaller the buffer the stronger the magnification.
#include <cmath>

#include "app/Form_Zephalin.h"

namespace zephalin {

namespace {

// Half-pixel centres round to the even neighbour.
std::int32_t centred_corner(std::int32_t pointer, std::int32_t side) {
    return static_cast<std::int32_t>(std::nearbyint(pointer - side / 2.0));
}

}  // namespace

void Form_Zephalin::Capture_Zoom() {
    platform::Point point;
    platform_.GetCursorPos(point);
    for (int k = 0; k <= 2; ++k) {
        forms::PictureBox& buffer = Picture_Capture_Base(k);
        buffer.Cls();
        const platform::Hwnd desktop = platform_.GetDesktopWindow();
        const platform::Hdc screen = platform_.GetDC(desktop);
        const platform::Surface surface = buffer.hDC();
        platform_.BitBlt(surface, 0, 0, surface.width, surface.height, screen,
                         centred_corner(point.x, surface.width),
                         centred_corner(point.y, surface.height), platform::SRCCOPY);
        platform_.ReleaseDC(desktop, screen);
        buffer.Refresh();
    }
    const int shown = Option_Zoom(0).Value ? 0 : Option_Zoom(1).Value ? 1 : 2;
    Image_Capture.Picture = Picture_Capture_Base(shown).Image();
}

void Form_Zephalin::Option_Zoom_Click(std::int16_t index) {
    Image_Capture.Picture = Picture_Capture_Base(index).Image();
}

}  // namespace zephalin
