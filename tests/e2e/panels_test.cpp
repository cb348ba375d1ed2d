// Folding a panel hides it and shortens the real window by its height, sliding what lies below
// up; a folded panel goes on working out of sight.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"

namespace zephalin::e2e {
namespace {

constexpr Rgb kColorHeader = Rgb::from_color_value(0x00C0C0FF);
constexpr Rgb kPaletteHeader = Rgb::from_color_value(0x00C0FFC0);
constexpr Rgb kZoomHeader = Rgb::from_color_value(0x00FFC0C0);
constexpr Rgb kCredit = Rgb::from_color_value(0x00000000);
constexpr Rgb kHoldOn = Rgb::from_color_value(0x000080FF);

// Tops in twips of the strips that slide, and the inner height, for one set of folded panels.
struct Places {
    int palette_header;
    int zoom_header;
    int credit;
    int inner_height;
};
constexpr Places kUnfolded{1800, 4380, 7620, 7890};

// A place of the layout, moved to another top.
constexpr Twips at_top(Twips place, int top) {
    return {place.left, top, place.width, place.height};
}

// Inside the border, clear of any caption.
Point probe(Twips place) {
    return px(place).origin() + Point{2, 3};
}

::testing::AssertionResult shows_strips_at(const Image& shot, Places places) {
    if (shot.height() != px(places.inner_height))
        return ::testing::AssertionFailure()
               << "inner height " << shot.height() << ", not " << px(places.inner_height);
    const struct {
        const char* name;
        int top;
        Rgb color;
    } strips[] = {
        {"Label_Color_Label", 0, kColorHeader},
        {"Label_Pallette_Label", places.palette_header, kPaletteHeader},
        {"Label_Image_Label", places.zoom_header, kZoomHeader},
        {"Label_Velnor", places.credit, kCredit},
    };
    for (const auto& strip : strips) {
        const Point at = probe(at_top(layout::Label_Color_Label, strip.top));
        if (shot.at(at) != strip.color)
            return ::testing::AssertionFailure() << strip.name << " is not at " << px(strip.top)
                                                 << ": " << at << " shows " << shot.at(at);
    }
    return ::testing::AssertionSuccess();
}

class PanelTest : public DesktopTest {
  protected:
    void click_toggle(Twips toggle, int top) {
        program->click_at(px(at_top(toggle, top)).center());
    }
    ::testing::AssertionResult eventually_shows_strips_at(Places places) {
        ::testing::AssertionResult result = ::testing::AssertionFailure();
        eventually([&] {
            result = shows_strips_at(program->screenshot(), places);
            return static_cast<bool>(result);
        });
        return result;
    }
    Rgb shown_at(Twips place) const { return desktop->pixel_at(program->to_root(probe(place))); }
};

// At 144 dpi the window shortens by what the rounding of its edges gives: 151, 229 and 295
// pixels, not the 151.5, 229.5 and 295.5 of the panels' own heights.
using PanelAtEachDpiTest = AtEachDpi<PanelTest>;

TEST_P(PanelAtEachDpiTest, FoldingShortensTheWindowByThePanelAndUnfoldingRestoresIt) {
    const struct {
        const char* panel;
        Twips toggle;
        int frame_height;
        Places folded;
    } panels[] = {
        {"colour", layout::Label_Color_ONOFF, 1515, {285, 2865, 6105, 6375}},
        {"palette", layout::Label_Pallette_ONOFF, 2295, {1800, 2085, 5325, 5595}},
        {"zoom", layout::Label_Image_ONOFF, 2955, {1800, 4380, 4665, 4935}},
    };
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(eventually_shows_strips_at(kUnfolded));
    const Point corner = program->inner_rect().origin();
    for (const auto& p : panels) {
        SCOPED_TRACE(p.panel);
        ASSERT_EQ(kUnfolded.inner_height - p.frame_height, p.folded.inner_height);
        click_toggle(p.toggle, p.toggle.top);
        EXPECT_TRUE(eventually_shows_strips_at(p.folded)) << "folded";
        EXPECT_EQ(program->inner_rect().origin(), corner) << "folded";
        click_toggle(p.toggle, p.toggle.top);
        EXPECT_TRUE(eventually_shows_strips_at(kUnfolded)) << "unfolded again";
        EXPECT_EQ(program->inner_rect().origin(), corner) << "unfolded again";
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, PanelAtEachDpiTest, ::testing::ValuesIn(kTestedDpis),
                         dpi_name);

// A frame below a folded panel moves while hidden, so it comes back right under its header.
TEST_F(PanelTest, WithAllFoldedOnlyHeadersAndCreditShowAndTheZoomUnfoldsUnderItsHeader) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(eventually_shows_strips_at(kUnfolded));
    const Point corner = program->inner_rect().origin();
    // The image, without a picture yet, just under the zoom panel's option strip.
    const Rgb image_shows = program->screenshot().at(probe(layout::Image_Capture));

    // Bottom first, so that no toggle moves before it is clicked; each fold is seen before the
    // next click, as a user would.
    click_toggle(layout::Label_Image_ONOFF, 4380);
    ASSERT_TRUE(eventually_shows_strips_at({1800, 4380, 4665, 4935}));
    click_toggle(layout::Label_Pallette_ONOFF, 1800);
    ASSERT_TRUE(eventually_shows_strips_at({1800, 2085, 2370, 2640}));
    click_toggle(layout::Label_Color_ONOFF, 0);
    EXPECT_TRUE(eventually_shows_strips_at({285, 570, 855, 1125}));
    EXPECT_EQ(program->inner_rect().size(), (Size{182, 75}));
    EXPECT_EQ(program->inner_rect().origin(), corner);

    click_toggle(layout::Label_Image_ONOFF, 570);
    EXPECT_TRUE(eventually_shows_strips_at({285, 570, 3810, 4080}));
    const int frame_top = 810;
    const Twips image_now = at_top(layout::Image_Capture, frame_top + 240);
    EXPECT_TRUE(eventually([&] { return shown_at(image_now) == image_shows; }))
        << "the zoom image is not at " << px(image_now).origin() << ": it shows "
        << shown_at(image_now) << ", not " << image_shows;
    EXPECT_EQ(program->inner_rect().origin(), corner);
}

TEST_F(PanelTest, AltFillsASwatchWhileThePaletteIsFolded) {
    const Rgb color{0x3a, 0x7b, 0xd5};
    ASSERT_NO_FATAL_FAILURE(launch());
    auto sample = desktop->show_color_window({900, 300, 60, 60}, color);
    // With Hold on the rows stand still, except that the Alt action shows what it adds.
    program->click_at(px(layout::Label_Hold).center());
    ASSERT_TRUE(eventually([&] { return shown_at(layout::Label_Hold) == kHoldOn; }));
    click_toggle(layout::Label_Pallette_ONOFF, 1800);
    ASSERT_TRUE(eventually_shows_strips_at({1800, 2085, 5325, 5595}));
    ASSERT_NE(shown_at(layout::Label_Color(0)), color);

    ASSERT_TRUE(desktop->activate(window));
    desktop->move_pointer({930, 330});
    // Under Wine the program's first tick after the pointer has left its window may still see
    // the pointer inside. Esc, capturing around the pointer into the zoom image (slid up under
    // the folded palette), shows when the program sees it on the sample.
    desktop->press_key(kEscape);
    const Twips image_now = at_top(layout::Image_Capture, 4620 - 2295 + 240);
    EXPECT_TRUE(eventually([&] {
        return desktop->pixel_at(program->to_root(px(image_now).center())) == color;
    })) << "Esc did not capture the sample";
    desktop->release_key(kEscape);
    desktop->press_key(kAltL);
    EXPECT_TRUE(eventually([&] { return shown_at(layout::Label_Color(0)) == color; }))
        << "Alt did not add " << color << " while the palette was folded";
    desktop->release_key(kAltL);

    click_toggle(layout::Label_Pallette_ONOFF, 1800);
    ASSERT_TRUE(eventually_shows_strips_at(kUnfolded));
    EXPECT_TRUE(eventually([&] { return shown_at(layout::Label_Palette(0)) == color; }))
        << "swatch 0 shows " << shown_at(layout::Label_Palette(0));
}

TEST_F(PanelTest, EscCapturesWhileTheZoomPanelIsFolded) {
    const Rgb left{0x2e, 0x8b, 0x57}, right{0x8b, 0x2e, 0x57};
    const Rect area{880, 300, 300, 200};
    Image halves(area.width, area.height, left);
    for (int y = 0; y < area.height; ++y)
        for (int x = area.width / 2; x < area.width; ++x) halves.set({x, y}, right);
    // Far enough from the middle line that the whole captured square is the left colour.
    const Point on_left = area.origin() + Point{75, 100};
    const Point on_right = area.origin() + Point{225, 100};

    ASSERT_NO_FATAL_FAILURE(launch());
    auto sample = desktop->show_image_window(area.origin(), halves);
    click_toggle(layout::Label_Image_ONOFF, 4380);
    ASSERT_TRUE(eventually_shows_strips_at({1800, 4380, 4665, 4935}));

    ASSERT_TRUE(desktop->activate(window));
    auto rows_show = [&](Rgb color) {
        return eventually([&] { return shown_at(layout::Label_Color(0)) == color; });
    };
    desktop->move_pointer(on_left);
    ASSERT_TRUE(rows_show(left));
    desktop->press_key(kEscape);
    // A tick may have been due before the program took Esc; the second tick after it, each seen
    // through the rows following the pointer, surely captures, and captures on the left.
    desktop->move_pointer(on_right);
    ASSERT_TRUE(rows_show(right));
    desktop->move_pointer(on_left);
    ASSERT_TRUE(rows_show(left));
    desktop->release_key(kEscape);
    // Alt, queued behind the release, fills a swatch only once the release has been taken:
    // after that, no capture follows the pointer to the toggle.
    desktop->press_key(kAltL);
    ASSERT_TRUE(eventually([&] { return shown_at(layout::Label_Palette(0)) == left; }));
    desktop->release_key(kAltL);

    click_toggle(layout::Label_Image_ONOFF, 4380);
    ASSERT_TRUE(eventually_shows_strips_at(kUnfolded));
    const Rect inside = px(layout::Image_Capture).inset(1);
    Image image;
    EXPECT_TRUE(eventually([&] {
        const Point at = program->to_root(inside.origin());
        image = desktop->screenshot({at.x, at.y, inside.width, inside.height});
        return image.uniform() && image.at({0, 0}) == left;
    })) << "the zoom image's centre shows "
        << image.at({inside.width / 2, inside.height / 2}) << ", not the capture " << left;
}

}  // namespace
}  // namespace zephalin::e2e
