// The zoom buffers take their sides from the image that shows them, in pixels of the window's
// resolution: so a buffer pixel fills 2, 4 or 8 pixels of the image on every product, and a few
// of them one more where the image's side is not a whole number of them.
#include <algorithm>

#include "app/Form_Zephalin.h"
#include "forms/twips.h"

namespace zephalin {

namespace {

constexpr std::int32_t kMagnifications[] = {2, 4, 8};  // of Picture_Capture_Base(0), (1), (2)
constexpr std::int32_t kBorderPixels = 1;

// The most that fits at the magnification, odd so that a pixel lies at the centre.
std::int32_t buffer_side(std::int32_t image_side, std::int32_t magnification) {
    const std::int32_t side = image_side / magnification;
    return std::max(1, side % 2 == 0 ? side - 1 : side);
}

}  // namespace

void Form_Zephalin::Fit_Zoom_Buffers() {
    for (auto& buffer : Picture_Capture_Base) {
        const std::int32_t magnification = kMagnifications[static_cast<std::size_t>(buffer.Index)];
        const std::int32_t width = buffer_side(Image_Capture.inner_width(), magnification);
        const std::int32_t height = buffer_side(Image_Capture.inner_height(), magnification);
        // Where the laid-out twips give the side already, they stay as laid out.
        if (buffer.ScaleWidth() != width)
            buffer.Width = forms::to_twips(width + 2 * kBorderPixels, twips_per_pixel_x());
        if (buffer.ScaleHeight() != height)
            buffer.Height = forms::to_twips(height + 2 * kBorderPixels, twips_per_pixel_y());
    }
}

}  // namespace zephalin
