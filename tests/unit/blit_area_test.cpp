/*
 * Checks that blit_area cuts a copy request to what both the monitor and the buffer hold, and
 * gives no area when nothing is left.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/blit_area.h"

namespace zephalin::platform {
namespace {

TEST(BlitArea, CutsTheRequestToTheMonitorAndTheBuffer) {
    const platform::Rect monitor{0, 0, 1280, 1024};
    struct Case {
        const char* what;
        BlitArea request;
        std::optional<BlitArea> expected;
    };
    // The numbers are destination corner, source corner, size. A source starting at -30 loses 30
    // columns, so the destination moves from 0 to 30 and the width falls from 90 to 60. In the
    // last row the right edge, 2147483600 + 90, does not fit in 32 bits.
    const Case cases[] = {
        {"inside", {0, 0, 100, 200, 90, 90}, BlitArea{0, 0, 100, 200, 90, 90}},
        {"over the left edge", {0, 0, -30, 10, 90, 90}, BlitArea{30, 0, 0, 10, 60, 90}},
        {"over the top-left corner", {0, 0, -5, -7, 20, 20}, BlitArea{5, 7, 0, 0, 15, 13}},
        {"over the right and bottom edges",
         {0, 0, 1250, 1000, 90, 90},
         BlitArea{0, 0, 1250, 1000, 30, 24}},
        {"wholly off the screen", {0, 0, 1300, 10, 90, 90}, std::nullopt},
        {"into a smaller buffer", {10, 10, 0, 0, 90, 90}, BlitArea{10, 10, 0, 0, 40, 40}},
        {"nothing asked for", {0, 0, 10, 10, 0, 0}, std::nullopt},
        {"near the end of the range", {0, 0, 2147483600, 0, 90, 90}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The smaller-buffer row is known by its destination of 10: a side of 50 leaves 40 pixels.
        const std::int32_t side = c.request.dest_x == 10 ? 50 : 90;
        EXPECT_EQ(blit_area(monitor, side, side, c.request), c.expected) << c.what;
    }
    // A second monitor to the left, at negative coordinates.
    EXPECT_EQ(blit_area({-1920, 0, 0, 1080}, 90, 90, {0, 0, -30, 10, 90, 90}),
              (BlitArea{0, 0, -30, 10, 30, 90}));
}

}  // namespace
}  // namespace zephalin::platform
