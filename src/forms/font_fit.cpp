#include "forms/font_fit.h"

#include <cmath>

namespace zephalin::forms {

namespace {
constexpr double kStep = 0.25;
constexpr double kSmallest = 6.0;
}  // namespace

double fitted_font_size(double points, const std::function<bool(double points)>& fits) {
    // 6.0 is returned without asking `fits`, and a start below 6.25 comes back unchanged.
    double size = points;
    while (size - kStep >= kSmallest && !fits(size)) size -= kStep;
    return size;
}

int caption_room(std::int32_t width, double twips_per_pixel) {
    // 1000 twips at 15 per pixel: 66.67 floors to 66, less 2 leaves 64.
    return static_cast<int>(std::floor(width / twips_per_pixel)) - 2;
}

int centred_baseline(int top, int height, int ascent, int descent) {
    // An odd pixel of room goes below, and so does an odd pixel too many: accents stay whole.
    return top + (height - (ascent + descent)) / 2 + ascent;
}

}  // namespace zephalin::forms
