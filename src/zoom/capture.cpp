// Esc copies the screen around the pointer into three buffers of different sizes; the image
// shows one of them stretched, so the smaller the buffer the stronger the magnification.
#include <algorithm>
#include <cmath>

#include "app/Form_Zephalin.h"

namespace zephalin {

namespace {

// Half-pixel centres round to the even neighbour.
std::int32_t centred_corner(std::int32_t pointer, std::int32_t side) {
    return static_cast<std::int32_t>(std::nearbyint(pointer - side / 2.0));
}

struct Square {
    platform::Surface pixels;
    platform::Point corner;  // on the screen
};

Square square_of(forms::PictureBox& buffer, platform::Point pointer) {
    const platform::Surface surface = buffer.hDC();
    return {surface,
            {centred_corner(pointer.x, surface.width), centred_corner(pointer.y, surface.height)}};
}

// Copies inner from outer when the screen under inner lies within outer's copy of it.
bool copy_inside(const Square& outer, const Square& inner) {
    const std::int32_t dx = inner.corner.x - outer.corner.x;
    const std::int32_t dy = inner.corner.y - outer.corner.y;
    if (dx < 0 || dy < 0 || dx + inner.pixels.width > outer.pixels.width ||
        dy + inner.pixels.height > outer.pixels.height)
        return false;
    for (std::int32_t row = 0; row < inner.pixels.height; ++row)
        std::copy_n(
            outer.pixels.pixels + static_cast<std::ptrdiff_t>(dy + row) * outer.pixels.width + dx,
            inner.pixels.width,
            inner.pixels.pixels + static_cast<std::ptrdiff_t>(row) * inner.pixels.width);
    return true;
}

// Whether the image shows these pixels already: repainting it stretched is most of what holding
// Esc down costs while the screen stands still.
bool shown_already(const forms::Picture& picture, forms::PictureBox& buffer) {
    const platform::Surface surface = buffer.hDC();
    return !picture.empty() && picture.width == surface.width && picture.height == surface.height &&
           std::equal(picture.pixels->begin(), picture.pixels->end(), surface.pixels);
}

}  // namespace

// One screen read, of the largest square: the smaller ones lie inside it, and what the screen
// shows off its edges is the same background in all of them.
void Form_Zephalin::Capture_Zoom() {
    platform::Point point;
    platform_.GetCursorPos(point);
    forms::PictureBox* largest = &Picture_Capture_Base(0);
    for (auto& buffer : Picture_Capture_Base) {
        if (buffer.ScaleWidth() * buffer.ScaleHeight() >
            largest->ScaleWidth() * largest->ScaleHeight())
            largest = &buffer;
    }
    const auto read_screen = [this, point](forms::PictureBox& buffer) {
        const platform::Hwnd desktop = platform_.GetDesktopWindow();
        const platform::Hdc screen = platform_.GetDC(desktop);
        const platform::Surface surface = buffer.hDC();
        platform_.BitBlt(surface, 0, 0, surface.width, surface.height, screen,
                         centred_corner(point.x, surface.width),
                         centred_corner(point.y, surface.height), platform::SRCCOPY);
        platform_.ReleaseDC(desktop, screen);
    };
    largest->Cls();
    read_screen(*largest);
    const Square outer = square_of(*largest, point);
    for (auto& buffer : Picture_Capture_Base) {
        if (&buffer == largest) continue;
        buffer.Cls();
        if (buffer.BackColor != largest->BackColor || !copy_inside(outer, square_of(buffer, point)))
            read_screen(buffer);
    }
    const int shown = Option_Zoom(0).Value ? 0 : Option_Zoom(1).Value ? 1 : 2;
    if (!shown_already(Image_Capture.Picture, Picture_Capture_Base(shown)))
        Image_Capture.Picture = Picture_Capture_Base(shown).Image();
}

void Form_Zephalin::Option_Zoom_Click(std::int16_t index) {
    Image_Capture.Picture = Picture_Capture_Base(index).Image();
}

}  // namespace zephalin
