#include <gtest/gtest.h>

#include "forms/font_fit.h"
#include "forms/twips.h"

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

// Wherever the control stands, its edges may round either way: the room must fit inside it.
TEST(FontFit, CaptionRoomLiesWithinTheControlWhereverItStands) {
    for (const double dpi : {96.0, 120.0, 144.0, 192.0, 240.0}) {
        const double per_pixel = twips_per_pixel(dpi);
        for (const std::int32_t width : {2115, 255, 1000}) {
            const int room = caption_room(width, per_pixel);
            for (std::int32_t left = 0; left < 60; ++left) {
                const PixelRect control = to_pixels(left, 0, width, 300, per_pixel, per_pixel);
                EXPECT_LE(room, control.width() - 2) << dpi << " dpi, " << width << " at " << left;
            }
        }
    }
}

}  // namespace
}  // namespace zephalin::forms
