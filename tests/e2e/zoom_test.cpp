// Esc copies the screen around the pointer into three buffers; the zoom image shows one of them
// stretched, each buffer pixel as a block of 2, 4 or 8 pixels of the screen, at 96 dpi as at
// 144. The screen under the pointer is a pattern in which every pixel has a colour of its own,
// so each pixel of the image tells which screen pixel it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"

namespace zephalin::e2e {
namespace {

// The image inside its one-pixel border.
Rect image_inside_place() {
    return px(layout::Image_Capture).inset(1);
}

struct Zoom {
    const char* name;
    int option;  // index of Option_Zoom and of the buffer it shows
    int times;
    // The buffer's inner side in pixels: as many as the image has room for at the
    // magnification, odd so that one of them is the centre; 89, 43 and 21 at 96 dpi, as laid
    // out, and 135, 67 and 33 at 144.
    int side() const {
        const int fits = image_inside_place().width / times;
        return fits % 2 == 1 ? fits : fits - 1;
    }
};
constexpr Zoom kTimes2{"×2", 0, 2}, kTimes4{"×4", 1, 4}, kTimes8{"×8", 2, 8};

// Red and green count the pixels across and down the area; blue marks the pattern, so that two
// patterns over the same area never share a colour.
struct Pattern {
    Rect area;
    std::uint8_t marker;

    Rgb at(Point on_screen) const {
        return {static_cast<std::uint8_t>(on_screen.x - area.x),
                static_cast<std::uint8_t>(on_screen.y - area.y), marker};
    }
    std::optional<Point> screen_point_of(Rgb c) const {
        Point p{area.x + c.r, area.y + c.g};
        if (c.b != marker || !area.contains(p)) return std::nullopt;
        return p;
    }
    Image image() const {
        Image picture(area.width, area.height);
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x)
                picture.set({x, y}, at(area.origin() + Point{x, y}));
        return picture;
    }
};

bool overlap(Rect a, Rect b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// The buffer's corner on the screen: the half pixel of the centring rounds to even.
int source_corner(int pointer, int side) {
    return static_cast<int>(std::nearbyint(pointer - side / 2.0));
}

// Along one axis of the image, the screen coordinate each pixel shows, or nothing where it shows
// the buffer's background. Every buffer pixel shows once, in order, as a block of `times`
// pixels, or one more where the image's side is not a whole number of blocks; a pixel lies
// within one buffer pixel of where exact scaling puts it, and the middle pixel shows the
// buffer's middle one. Beyond the screen's edge the buffer keeps its background.
::testing::AssertionResult stretches(const std::vector<std::optional<int>>& shown, int first,
                                     int side, int times) {
    const int length = static_cast<int>(shown.size());
    std::optional<int> previous;
    int run = 0;
    auto run_ends = [&](int at) -> ::testing::AssertionResult {
        if (previous && (run < times || run > times + 1))
            return ::testing::AssertionFailure()
                   << "screen coordinate " << *previous << " fills " << run
                   << " pixels up to pixel " << at << ", not " << times << " or " << times + 1;
        return ::testing::AssertionSuccess();
    };
    for (int i = 0; i < length; ++i) {
        const double exact = (i + 0.5) * side / length;  // in buffer pixels
        if (!shown[i]) {
            if (first + static_cast<int>(exact) - 1 >= 0)
                return ::testing::AssertionFailure()
                       << "pixel " << i << " shows no screen pixel, but buffer pixel "
                       << static_cast<int>(exact) << " (screen " << first + int(exact)
                       << ") lies on the screen";
        } else {
            const int buffer_pixel = *shown[i] - first;
            if (buffer_pixel < 0 || buffer_pixel >= side ||
                std::abs(buffer_pixel + 0.5 - exact) > 1)
                return ::testing::AssertionFailure()
                       << "pixel " << i << " shows screen coordinate " << *shown[i]
                       << " (buffer pixel " << buffer_pixel << "), expected about buffer pixel "
                       << static_cast<int>(exact) << " of " << side << " from " << first;
        }
        if (shown[i] == previous) {
            ++run;
            continue;
        }
        if (auto ended = run_ends(i); !ended) return ended;
        if (previous && shown[i] && *shown[i] != *previous + 1)
            return ::testing::AssertionFailure() << "pixel " << i << " shows screen coordinate "
                                                 << *shown[i] << " right after " << *previous;
        previous = shown[i];
        run = 1;
    }
    if (auto ended = run_ends(length); !ended) return ended;
    if (shown.front() && *shown.front() != first)
        return ::testing::AssertionFailure()
               << "the first pixel shows screen coordinate " << *shown.front() << ", not " << first;
    if (shown.back() != first + side - 1)
        return ::testing::AssertionFailure()
               << "the last pixel does not show screen coordinate " << first + side - 1;
    const int middle = first + side / 2;
    if (middle >= 0 && shown[length / 2] != middle)
        return ::testing::AssertionFailure()
               << "the middle pixel " << length / 2 << " does not show screen coordinate " << middle
               << ", the buffer's middle";
    return ::testing::AssertionSuccess();
}

// The image shows the screen square of `side` pixels centred on `pointer`, read through the
// pattern, and the buffer's one background colour wherever the pattern does not show.
::testing::AssertionResult shows_capture(const Image& image, const Pattern& pattern, Point pointer,
                                         int side, int times) {
    const int n = image.width();
    std::vector<std::optional<int>> columns(n), rows(n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            std::optional<Point> p = pattern.screen_point_of(image.at({x, y}));
            if (!p) continue;
            if ((columns[x] && *columns[x] != p->x) || (rows[y] && *rows[y] != p->y))
                return ::testing::AssertionFailure()
                       << "pixel " << Point{x, y} << " shows screen pixel " << *p
                       << ", out of line with its row and column";
            columns[x] = p->x;
            rows[y] = p->y;
        }
    std::optional<Rgb> background;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const Rgb c = image.at({x, y});
            if (columns[x] && rows[y]) {
                if (pattern.screen_point_of(c) != Point{*columns[x], *rows[y]})
                    return ::testing::AssertionFailure()
                           << "pixel " << Point{x, y} << " is " << c << ", not screen pixel "
                           << Point{*columns[x], *rows[y]} << " of the pattern";
            } else if (background.value_or(c) != c) {
                return ::testing::AssertionFailure() << "pixel " << Point{x, y} << " is " << c
                                                     << " where the background is " << *background;
            } else {
                background = c;
            }
        }
    if (auto across = stretches(columns, source_corner(pointer.x, side), side, times); !across)
        return across << " (across, " << side << "-pixel buffer)";
    if (auto down = stretches(rows, source_corner(pointer.y, side), side, times); !down)
        return down << " (down, " << side << "-pixel buffer)";
    return ::testing::AssertionSuccess();
}

class ZoomTest : public DesktopTest {
  protected:
    Image image_inside() const {
        const Rect inside = image_inside_place();
        const Point at = program->to_root(inside.origin());
        return desktop->screenshot({at.x, at.y, inside.width, inside.height});
    }
    // Inside the border, clear of any caption.
    Rgb shown_at(Twips place) const {
        return desktop->pixel_at(program->to_root(px(place).origin() + Point{2, 3}));
    }
    void choose(Zoom zoom) {
        // On the button's round indicator.
        const Rect button = px(layout::Option_Zoom(zoom.option));
        program->click_at(button.origin() + Point{6, button.height / 2});
    }
    ::testing::AssertionResult eventually_shows_capture(const Pattern& pattern, Point pointer,
                                                        Zoom zoom) {
        ::testing::AssertionResult result = ::testing::AssertionFailure();
        eventually([&] {
            result = shows_capture(image_inside(), pattern, pointer, zoom.side(), zoom.times);
            return static_cast<bool>(result);
        });
        return result;
    }
    // The program takes Esc from its event queue, and a tick that was already due when the key
    // came up may still see it down and capture wherever the pointer is by then. Alt, queued
    // behind the release, fills a swatch only once the release has been taken, with the colour
    // of the pixel under the pointer.
    void release_escape_for_good(Rgb under_pointer) {
        desktop->release_key(kEscape);
        desktop->press_key(kAltL);
        EXPECT_TRUE(eventually([&] { return shown_at(layout::Label_Palette(0)) == under_pointer; }))
            << "Alt filled swatch 0 with " << shown_at(layout::Label_Palette(0)) << ", not "
            << under_pointer;
        desktop->release_key(kAltL);
    }
};

// An odd column and an even row: the half pixel of the centring rounds one way across and the
// other way down. The pattern is wider than the ×2 buffer at 144 dpi.
constexpr Point kPointer{901, 600};
constexpr Rect kPatternArea{kPointer.x - 100, kPointer.y - 100, 200, 200};
// Clear of the pattern at every resolution.
constexpr Point kWindowPlace{100, 100};

using ZoomAtEachDpiTest = AtEachDpi<ZoomTest>;

TEST_P(ZoomAtEachDpiTest, EscShowsTheScreenAroundThePointerTwiceAsLarge) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(program->move_to(kWindowPlace)) << program->inner_rect();
    const Pattern pattern{kPatternArea, 0x5a};
    ASSERT_FALSE(overlap(program->inner_rect(), pattern.area)) << program->inner_rect();
    auto shown = desktop->show_image_window(pattern.area.origin(), pattern.image());
    ASSERT_TRUE(desktop->activate(window));
    desktop->move_pointer(kPointer);
    desktop->press_key(kEscape);
    EXPECT_TRUE(eventually_shows_capture(pattern, kPointer, kTimes2));
    desktop->release_key(kEscape);
}

TEST_P(ZoomAtEachDpiTest, ChoosingTimes4AndTimes8ShowsTheSameCaptureWithoutTakingANewOne) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(program->move_to(kWindowPlace)) << program->inner_rect();
    const Pattern pattern{kPatternArea, 0x5a};
    ASSERT_FALSE(overlap(program->inner_rect(), pattern.area)) << program->inner_rect();
    auto shown = desktop->show_image_window(pattern.area.origin(), pattern.image());
    ASSERT_TRUE(desktop->activate(window));
    desktop->move_pointer(kPointer);
    desktop->press_key(kEscape);
    ASSERT_TRUE(eventually_shows_capture(pattern, kPointer, kTimes2));
    release_escape_for_good(pattern.at(kPointer));

    // A fresh capture would show the new pattern, or the window under the pointer at the buttons.
    shown.reset();
    auto replaced =
        desktop->show_image_window(pattern.area.origin(), Pattern{kPatternArea, 0xa5}.image());
    for (Zoom zoom : {kTimes4, kTimes8}) {
        choose(zoom);
        EXPECT_TRUE(eventually_shows_capture(pattern, kPointer, zoom)) << zoom.name;
    }
}

TEST_P(ZoomAtEachDpiTest, InTheScreensCornerThePointerStaysCentredAndBeyondTheEdgesIsBackground) {
    ASSERT_NO_FATAL_FAILURE(launch());
    // The Windows product starts where its layout puts it, near this corner.
    ASSERT_TRUE(program->move_to({400, 200})) << program->inner_rect();
    const Pattern pattern{{0, 0, 100, 100}, 0x5a};
    ASSERT_FALSE(overlap(program->inner_rect(), pattern.area)) << program->inner_rect();
    auto shown = desktop->show_image_window(pattern.area.origin(), pattern.image());
    ASSERT_TRUE(desktop->activate(window));
    const Point corner{0, 0};
    desktop->move_pointer(corner);
    desktop->press_key(kEscape);
    EXPECT_TRUE(eventually_shows_capture(pattern, corner, kTimes2));
    release_escape_for_good(pattern.at(corner));
    for (Zoom zoom : {kTimes4, kTimes8}) {
        choose(zoom);
        EXPECT_TRUE(eventually_shows_capture(pattern, corner, zoom)) << zoom.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, ZoomAtEachDpiTest, ::testing::ValuesIn(kTestedDpis),
                         dpi_name);

// A monitor left of the primary: on Windows the pointer and the screen copy there have
// negative x, and a sampler that clips at 0 shows nothing but background.
class LeftMonitorZoomTest : public ZoomTest {
  protected:
    LeftMonitorZoomTest() { screen_setup.monitor_left_of_primary = true; }
};

TEST_F(LeftMonitorZoomTest, EscShowsTheScreenAroundThePointerThere) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const int primary_left = screen_setup.size.width;
    ASSERT_TRUE(program->move_to({primary_left + 100, 100})) << program->inner_rect();
    constexpr Point kOnTheLeft{601, 600};
    const Pattern pattern{{kOnTheLeft.x - 64, kOnTheLeft.y - 64, 128, 128}, 0x5a};
    ASSERT_LE(pattern.area.x + pattern.area.width, primary_left);
    auto shown = desktop->show_image_window(pattern.area.origin(), pattern.image());
    ASSERT_TRUE(desktop->activate(window));
    desktop->move_pointer(kOnTheLeft);
    desktop->press_key(kEscape);
    EXPECT_TRUE(eventually_shows_capture(pattern, kOnTheLeft, kTimes2));
    release_escape_for_good(pattern.at(kOnTheLeft));
    for (Zoom zoom : {kTimes4, kTimes8}) {
        choose(zoom);
        EXPECT_TRUE(eventually_shows_capture(pattern, kOnTheLeft, zoom)) << zoom.name;
    }
}

// Alt wins: the Esc held with it captures nothing, so every buffer keeps only its background.
TEST_F(ZoomTest, EscHeldWithAltCapturesNothingWhileAltFillsSwatches) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const Image no_picture = image_inside();
    ASSERT_TRUE(no_picture.uniform());
    const Pattern pattern{kPatternArea, 0x5a};
    ASSERT_FALSE(overlap(program->inner_rect(), pattern.area)) << program->inner_rect();
    auto shown = desktop->show_image_window(pattern.area.origin(), pattern.image());
    ASSERT_TRUE(desktop->activate(window));
    // Each swatch takes the colour under the pointer, a pixel further along each time.
    auto alt_fills = [&](int slot) {
        const Point at = kPointer + Point{slot, 0};
        desktop->move_pointer(at);
        const Rgb under = pattern.at(at);
        EXPECT_TRUE(eventually([&] { return shown_at(layout::Label_Palette(slot)) == under; }))
            << "swatch " << slot << " is " << shown_at(layout::Label_Palette(slot)) << ", not "
            << under;
    };
    desktop->move_pointer(kPointer);
    desktop->press_key(kAltL);
    alt_fills(0);
    desktop->press_key(kEscape);
    // A tick may have been due before the program took Esc; the second tick after it, seen
    // through its swatch, surely has both keys down.
    alt_fills(1);
    alt_fills(2);
    desktop->release_key(kEscape);
    desktop->release_key(kAltL);
    // The ticks after the release look at Esc again, and find nothing: its press was Alt's.
    const Point after = kPointer + Point{3, 0};
    desktop->move_pointer(after);
    EXPECT_TRUE(eventually([&] { return shown_at(layout::Label_Color(0)) == pattern.at(after); }))
        << "the first row shows " << shown_at(layout::Label_Color(0));
    const Image after_release = image_inside();
    EXPECT_TRUE(after_release.uniform() && after_release.at({0, 0}) == no_picture.at({0, 0}))
        << "×2 shows a capture after the release";

    choose(kTimes4);
    Image buffer;
    EXPECT_TRUE(eventually([&] {
        buffer = image_inside();
        return buffer.uniform() && buffer.at({0, 0}) != no_picture.at({0, 0});
    })) << "×4 shows "
        << (buffer.uniform() ? "nothing new" : "more than its background")
        << " (image without a picture is " << no_picture.at({0, 0}) << ", its centre now "
        << buffer.at({89, 89}) << ")";
}

}  // namespace
}  // namespace zephalin::e2e
