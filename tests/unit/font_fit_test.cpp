#include <gtest/gtest.h>

#include "forms/font_fit.h"

namespace zephalin::forms {
namespace {

TEST(FontFit, LargestQuarterPointSizeAtWhichTheCaptionFits) {
    const struct {
        double fits_up_to;  // the caption fits at this size and below
        double expected;
    } cases[] = {
        {20.0, 9.75},                          // fits as it is
        {9.75, 9.75}, {9.6, 9.5},              // quarter points down
        {8.0, 8.0},   {6.1, 6.0}, {3.0, 6.0},  // never fits: no smaller than can be read
    };
    for (const auto& c : cases) {
        const double size =
            fitted_font_size(9.75, [&](double points) { return points <= c.fits_up_to; });
        EXPECT_DOUBLE_EQ(size, c.expected) << "fitting up to " << c.fits_up_to;
    }
}

}  // namespace
}  // namespace zephalin::forms
