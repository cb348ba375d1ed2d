// The "#,rgb" check box drawn whole: its box keeps all four edges inside the control at the
// resolutions a desktop commonly runs at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"

// Last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zephalin::e2e {
namespace {

int distance(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// A place of the layout on screen, at the scale the window was laid out in.
Rect on_screen(Twips place, double scale) {
    const auto edge = [scale](int twips) {
        return static_cast<int>(std::lround(twips / 15.0 * scale));
    };
    const int left = edge(place.left);
    const int top = edge(place.top);
    return {left, top, edge(place.left + place.width) - left, edge(place.top + place.height) - top};
}

// The box's outline: the smallest rectangle holding everything not of the background in the
// control's leftmost square, where the box sits, and a pixel above, below and before it, where
// it must not be; the caption follows after.
Rect box_of(const Image& shot, Rect control, Rgb background) {
    int left = control.x + control.height, right = control.x - 1;
    int top = control.y + control.height, bottom = control.y - 1;
    for (int y = control.y - 1; y <= control.y + control.height; ++y) {
        for (int x = control.x - 1; x < control.x + control.height; ++x) {
            if (distance(shot.at({x, y}), background) <= 24) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// One colour all along, rounded corners aside, and neither the background's nor the inside's:
// a drawn edge, not a cut through the box.
bool edge_drawn(const Image& shot, Point from, Point step, int length, Rgb background, Rgb inside) {
    const Rgb middle = shot.at({from.x + step.x * (length / 2), from.y + step.y * (length / 2)});
    if (distance(middle, background) <= 24 || distance(middle, inside) <= 24) return false;
    for (int i = 2; i + 2 < length; ++i)
        if (distance(shot.at({from.x + step.x * i, from.y + step.y * i}), middle) > 16)
            return false;
    return true;
}

class CheckBoxTest : public DesktopTest, public ::testing::WithParamInterface<int> {
  protected:
    // What a desktop session tells its toolkits: Qt takes the resolution from Xft.dpi.
    void set_resolution(int dpi) {
        const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
        XChangeProperty(desktop->display(), desktop->root(), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                        static_cast<int>(resources.size()));
        XSync(desktop->display(), False);
    }
};

TEST_P(CheckBoxTest, TheBoxShowsAllFourEdgesInsideTheControl) {
    const int dpi = GetParam();
    // Wine takes its resolution from the prefix's registry, not from the X server.
    if (program->is_wine() && dpi != 96) GTEST_SKIP() << "Wine runs at 96 dpi here";
    set_resolution(dpi);
    ASSERT_NO_FATAL_FAILURE(launch());
    const double scale =
        program->inner_rect().width / static_cast<double>(layout::inner_size().width);
    ASSERT_NEAR(scale, dpi / 96.0, 0.02) << "the window is not laid out at " << dpi << " dpi";
    const Rect control = on_screen(layout::Check_Header, dpi / 96.0);

    const Image shot = program->screenshot();
    const Rgb background = shot.at({control.x + 1, control.y - 2});
    const Rect box = box_of(shot, control, background);
    ASSERT_GT(box.width, 4) << "no box in " << control;
    // Clear of the tick, which runs from the lower left to the upper right.
    const Rgb inside = shot.at(box.origin() + Point{2, 2});
    EXPECT_EQ(box.width, box.height) << "a box cut short: " << box << " in " << control;
    EXPECT_TRUE(edge_drawn(shot, box.origin(), {1, 0}, box.width, background, inside))
        << "top of " << box;
    EXPECT_TRUE(
        edge_drawn(shot, {box.x, box.y + box.height - 1}, {1, 0}, box.width, background, inside))
        << "bottom of " << box;
    EXPECT_TRUE(edge_drawn(shot, box.origin(), {0, 1}, box.height, background, inside))
        << "left of " << box;
    EXPECT_TRUE(
        edge_drawn(shot, {box.x + box.width - 1, box.y}, {0, 1}, box.height, background, inside))
        << "right of " << box;
    if (HasFailure()) shot.save_ppm(temp->file("window.ppm"));
}

INSTANTIATE_TEST_SUITE_P(Resolutions, CheckBoxTest, ::testing::Values(96, 120, 144),
                         [](const ::testing::TestParamInfo<int>& dpi) {
                             return "Dpi" + std::to_string(dpi.param);
                         });

}  // namespace
}  // namespace zephalin::e2e
