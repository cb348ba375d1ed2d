// The model's twips on a backend's pixels, and back: one rounding rule for every product.
#pragma once

#include <cmath>
#include <cstdint>

namespace zephalin::forms {

inline constexpr double kTwipsPerInch = 1440.0;

constexpr double twips_per_pixel(double dots_per_inch) {
    return kTwipsPerInch / dots_per_inch;
}

// To the nearest pixel; a half pixel away from zero.
inline int to_pixels(std::int32_t twips, double twips_per_pixel) {
    return static_cast<int>(std::lround(twips / twips_per_pixel));
}

inline std::int32_t to_twips(int pixels, double twips_per_pixel) {
    return static_cast<std::int32_t>(std::lround(pixels * twips_per_pixel));
}

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const noexcept { return right - left; }
    int height() const noexcept { return bottom - top; }
    bool operator==(const PixelRect&) const = default;
};

// Edges are rounded, not sizes, so that controls that touch in twips touch on screen.
inline PixelRect to_pixels(std::int32_t left, std::int32_t top, std::int32_t width,
                           std::int32_t height, double twips_per_pixel_x,
                           double twips_per_pixel_y) {
    return {to_pixels(left, twips_per_pixel_x), to_pixels(top, twips_per_pixel_y),
            to_pixels(left + width, twips_per_pixel_x), to_pixels(top + height, twips_per_pixel_y)};
}

}  // namespace zephalin::forms
