/*
 * Checks that PixelFormat, built from the red, green and blue masks of a visual, turns a raw pixel
 * value into the right platform::Color. Each VisualCase row at the end becomes its own run of the
 * one TEST_P body, so covering another visual takes a new row and no new code.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/x11/pixel_format.h"

namespace zephalin::x11 {
namespace {

struct VisualCase {
    const char* name;
    unsigned long red_mask;
    unsigned long green_mask;
    unsigned long blue_mask;
    unsigned long pixel;
    // Red is the low byte, so with masks 0xFF0000, 0x00FF00 and 0x0000FF the pixel 0x123456 must
    // come out as 0x563412.
    platform::Color expected;  // &H00BBGGRR
    // GoogleTest finds this by argument-dependent lookup and prints the row's name on a failure
    // instead of its raw bytes.
    friend void PrintTo(const VisualCase& c, std::ostream* out) { *out << c.name; }
};

class PixelFormatTest : public ::testing::TestWithParam<VisualCase> {};

TEST_P(PixelFormatTest, ReadsTheLevelsOfEachChannel) {
    const VisualCase& c = GetParam();
    EXPECT_EQ(PixelFormat(c.red_mask, c.green_mask, c.blue_mask).to_color(c.pixel), c.expected);
}

// 16-bit 5-6-5: red 16 of 31, green 32 of 63, blue 1 of 31 are 132, 130 and 8 of 255. The
// server repeats a level's bits: red 3 and green 13 are 24 and 52, where 255/31 and 255/63
// steps rounded would give 25 and 53.
INSTANTIATE_TEST_SUITE_P(
    Visuals, PixelFormatTest,
    ::testing::Values(
        VisualCase{"Rgb888", 0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0x563412},
        VisualCase{"Rgb888AlphaByteIgnored", 0xFF0000, 0x00FF00, 0x0000FF, 0xFF123456, 0x563412},
        VisualCase{"Bgr888", 0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0x123456},
        VisualCase{"Rgb565", 0xF800, 0x07E0, 0x001F, 0x8401, 0x088284},
        VisualCase{"Rgb565White", 0xF800, 0x07E0, 0x001F, 0xFFFF, 0xFFFFFF},
        VisualCase{"Rgb565Red", 0xF800, 0x07E0, 0x001F, 0xF800, 0x0000FF},
        VisualCase{"Rgb565BitsRepeated", 0xF800, 0x07E0, 0x001F, 0x19A3, 0x183418},
        VisualCase{"Bgr565", 0x001F, 0x07E0, 0xF800, 0x8401, 0x848208},
        VisualCase{"Rgb555TopBitIgnored", 0x7C00, 0x03E0, 0x001F, 0xFFFF, 0xFFFFFF},
        VisualCase{"Rgb101010", 0x3FF00000, 0x000FFC00, 0x000003FF, 0x3FF80001, 0x0080FF},
        VisualCase{"NoBlueChannel", 0xFF0000, 0x00FF00, 0, 0xFFFFFF, 0x00FFFF}),
    [](const ::testing::TestParamInfo<VisualCase>& param) {
        // This becomes the test's suffix, so names must be unique and use only letters, digits and
        // underscores.
        return std::string(param.param.name);
    });

}  // namespace
}  // namespace zephalin::x11
