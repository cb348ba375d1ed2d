/*
 * Checks that a drawing context's handle carries the screen position of its origin, and that pixel
 * reads and copies add this origin to the coordinates they are given. A fake screen supplies the
 * pointer, the window under it and the pixels, and records the areas copied. Handles that were not
 * made by make_dc, and copies that cannot be carried out, must be refused without reaching the
 * screen.
 */
#include "platform/screen_calls.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "tests/support/place_screen.h"

namespace zephalin::platform {
namespace {

using testing::PlaceScreen;

TEST(DrawingContext, CarriesItsScreenOriginAndKnowsItsOwn) {
    for (const auto& [left, top] :
         {std::pair{0, 0}, std::pair{-1920, 0}, std::pair{1280, -1024}, std::pair{32767, -32768}}) {
        // Starts at 1 so that the origin 0,0 passes only if it is really written.
        std::int64_t read_left = 1;
        std::int64_t read_top = 1;
        ASSERT_TRUE(read_dc(make_dc(left, top), read_left, read_top)) << left << "," << top;
        EXPECT_EQ(read_left, left);
        EXPECT_EQ(read_top, top);
    }
    std::int64_t left = 7;
    std::int64_t top = 7;
    EXPECT_FALSE(read_dc(0, left, top));
    // The sum leaves the low 32 bits alone and changes those above, which is enough for the handle
    // to be refused.
    EXPECT_FALSE(read_dc(make_dc(10, 20) + (Hdc{1} << 32), left, top));
    EXPECT_EQ(left, 7);  // untouched
}

// The tick's sequence reads the pixel at the pointer's own place, also where the window's place
// cannot be learnt (its rectangle then stays zero, and so does the context's origin).
TEST(ScreenCalls, TheTickReadsThePixelAtThePointersPlace) {
    for (const std::optional<Rect> rect :
         {std::optional<Rect>{Rect{100, 200, 300, 400}},
          std::optional<Rect>{Rect{-1280, -5, 0, 900}}, std::optional<Rect>{}}) {
        PlaceScreen screen;
        screen.under_rect = rect;
        ScreenCalls calls(screen);
        Point point;
        Rect found;
        ASSERT_TRUE(calls.GetCursorPos(point));
        const Hwnd window = calls.WindowFromPoint(point);
        const Hdc dc = calls.GetWindowDC(window);
        EXPECT_EQ(calls.GetWindowRect(window, found), rect.has_value());
        // Subtracting the window's corner and adding the context's origin cancel out: with the
        // left edge at -1280, x becomes x + 1280 and then x again.
        EXPECT_EQ(calls.GetPixel(dc, point.x - found.left, point.y - found.top),
                  screen.pixel(screen.at));
        EXPECT_EQ(calls.ReleaseDC(window, dc), 1);
    }
}

TEST(ScreenCalls, ACopyTakesItsSourceFromTheContextsOrigin) {
    PlaceScreen screen;
    ScreenCalls calls(screen);
    std::vector<std::int32_t> pixels(16);
    const Surface dest{pixels.data(), 4, 4};
    const Hdc desktop = calls.GetDC(calls.GetDesktopWindow());
    EXPECT_TRUE(calls.BitBlt(dest, 0, 1, 4, 3, desktop, -2, 5, SRCCOPY));
    EXPECT_TRUE(calls.BitBlt(dest, 0, 0, 4, 4, calls.GetDC(screen.under), 3, 4, SRCCOPY));
    // Each area lists target x and y, source x and y, width and height. The desktop's origin is
    // 0,0, so -2,5 stays; the window's is 100,200, so 3,4 becomes 103,204.
    const std::vector<BlitArea> expected{{0, 1, -2, 5, 4, 3}, {0, 0, 103, 204, 4, 4}};
    EXPECT_EQ(screen.copies, expected);

    EXPECT_FALSE(calls.BitBlt(dest, 0, 0, 4, 4, desktop, 0, 0, 0x00EE0086)) << "not a copy";
    EXPECT_FALSE(calls.BitBlt(dest, 0, 0, 4, 4, 12345, 0, 0, SRCCOPY)) << "not a context";
    EXPECT_FALSE(calls.BitBlt({}, 0, 0, 4, 4, desktop, 0, 0, SRCCOPY)) << "no buffer";
    // INT32_MIN plus -32768 does not fit in 32 bits, so the sum needs a wider type.
    EXPECT_TRUE(calls.BitBlt(dest, 0, 0, 4, 4, make_dc(-32768, 0), INT32_MIN, 0, SRCCOPY))
        << "a source beyond any screen copies nothing, and that is no failure";
    // Still the two copies from above: none of the last four calls reached the screen.
    EXPECT_EQ(screen.copies.size(), 2u);
}

}  // namespace
}  // namespace zephalin::platform
