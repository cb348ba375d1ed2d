#include "forms/font_fit.h"

namespace zephalin::forms {

namespace {
constexpr double kStep = 0.25;
constexpr double kSmallest = 6.0;
}  // namespace

double fitted_font_size(double points, const std::function<bool(double points)>& fits) {
    double size = points;
    while (size - kStep >= kSmallest && !fits(size)) size -= kStep;
    return size;
}

}  // namespace zephalin::forms
