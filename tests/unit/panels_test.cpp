#include <gtest/gtest.h>

#include <array>

#include "app/Form_Zephalin.h"
#include "tests/support/fake_platform.h"

namespace zephalin {
namespace {

// One expected layout. The flags say which panels are folded; the numbers are Top values in twips,
// except inner, the window's height without its frame. The colour panel has no numbers here, since
// it comes first and never moves.
struct Folding {
    bool color, palette, zoom;
    std::int32_t palette_header, palette_frame, zoom_header, zoom_frame, credit, inner;
};

// Folding takes a fixed height out of the layout: 1515 twips for colour, 2295 for palette, 2955
// for zoom. A frame sits 240 below its header, and inner is credit plus 270. With colour and
// palette folded, the credit is at 7620 - 1515 - 2295 = 3810.
constexpr Folding kFoldings[] = {
    {false, false, false, 1800, 2040, 4380, 4620, 7620, 7890},
    {true, false, false, 285, 525, 2865, 3105, 6105, 6375},
    {false, true, false, 1800, 2040, 2085, 2325, 5325, 5595},
    {false, false, true, 1800, 2040, 4380, 4620, 4665, 4935},
    {true, true, false, 285, 525, 570, 810, 3810, 4080},
    {true, false, true, 285, 525, 2865, 3105, 3150, 3420},
    {false, true, true, 1800, 2040, 2085, 2325, 2370, 2640},
    {true, true, true, 285, 525, 570, 810, 855, 1125},
};

constexpr std::int32_t kFrame = 435;  // a title bar and border, in twips

void expect_places(Form_Zephalin& form, const Folding& f) {
    EXPECT_EQ(form.Label_Pallette_Label.Top, f.palette_header);
    EXPECT_EQ(form.Label_Pallette_ONOFF.Top, f.palette_header);
    // Frame tops are compared even for a folded panel, so a hidden frame must still have been
    // moved to its place.
    EXPECT_EQ(form.Frame_Pallette.Top, f.palette_frame);
    EXPECT_EQ(form.Label_Image_Label.Top, f.zoom_header);
    EXPECT_EQ(form.Label_Image_ONOFF.Top, f.zoom_header);
    EXPECT_EQ(form.Frame_Image.Top, f.zoom_frame);
    EXPECT_EQ(form.Label_Velnor.Top, f.credit);
    EXPECT_EQ(form.inner_height(), f.inner);
    EXPECT_EQ(form.Height, f.inner + kFrame);
    EXPECT_EQ(form.Label_Color_Label.Top, 0);
    EXPECT_EQ(form.Label_Color_ONOFF.Top, 0);
    EXPECT_EQ(form.Frame_Color.Top, 240);
    EXPECT_EQ(form.Frame_Color.Visible, !f.color);
    EXPECT_EQ(form.Frame_Pallette.Visible, !f.palette);
    EXPECT_EQ(form.Frame_Image.Visible, !f.zoom);
    EXPECT_EQ(form.Label_Color_ONOFF.Caption, std::string(f.color ? "+" : "-"));
    EXPECT_EQ(form.Label_Pallette_ONOFF.Caption, std::string(f.palette ? "+" : "-"));
    EXPECT_EQ(form.Label_Image_ONOFF.Caption, std::string(f.zoom ? "+" : "-"));
}

class PanelsTest : public ::testing::Test {
  protected:
    PanelsTest() { form.set_frame_height(kFrame); }
    testing::FakePlatform fake;
    Form_Zephalin form{fake, Version{1, 0, 0}};
};

TEST(Panels, EveryCombinationPlacesTheControlsAndSizesTheWindow) {
    for (const Folding& f : kFoldings) {
        SCOPED_TRACE(std::to_string(f.color) + std::to_string(f.palette) + std::to_string(f.zoom));
        // Folded top-down and bottom-up: the places depend only on what ends folded.
        for (const bool top_down : {true, false}) {
            testing::FakePlatform fake;
            Form_Zephalin form(fake, Version{1, 0, 0});
            form.set_frame_height(kFrame);
            forms::Label* toggles[] = {&form.Label_Color_ONOFF, &form.Label_Pallette_ONOFF,
                                       &form.Label_Image_ONOFF};
            const bool folded[] = {f.color, f.palette, f.zoom};
            for (int k = 0; k < 3; ++k) {
                const int panel = top_down ? k : 2 - k;
                if (folded[panel]) toggles[panel]->raise_click();
            }
            expect_places(form, f);
        }
    }
}

TEST_F(PanelsTest, AnySequenceEndingUnfoldedRestoresEveryPlace) {
    std::array<forms::Label*, 3> toggles = {&form.Label_Color_ONOFF, &form.Label_Pallette_ONOFF,
                                            &form.Label_Image_ONOFF};
    // Panel 0 is clicked four times, panels 1 and 2 twice each; even counts leave all three
    // unfolded, which is row 0.
    const int sequence[] = {0, 2, 1, 0, 2, 0, 1, 0};
    for (int t : sequence) toggles[t]->raise_click();
    expect_places(form, kFoldings[0]);
}

TEST_F(PanelsTest, FoldingKeepsWhatThePanelsHold) {
    form.Label_Palette(4).Caption = std::string();
    form.Label_Palette(4).BackColor = 123;
    form.Label_Hold.raise_click();
    form.Option_Zoom(2).user_choose();
    form.Combo_Pallette.set_List({"Blue"});
    form.Combo_Pallette.set_ListIndex(0);
    for (int i = 0; i < 2; ++i) {
        form.Label_Color_ONOFF.raise_click();
        form.Label_Pallette_ONOFF.raise_click();
        form.Label_Image_ONOFF.raise_click();
    }
    EXPECT_EQ(form.Label_Palette(4).BackColor, 123);
    EXPECT_EQ(form.Label_Palette(4).Caption, std::string());
    EXPECT_EQ(form.Label_Hold.BackColor, 33023);
    EXPECT_TRUE(form.Option_Zoom(2).Value);
    EXPECT_EQ(form.Combo_Pallette.Text, std::string("Blue"));
    EXPECT_EQ(form.Combo_Pallette.ListIndex(), 0);
}

TEST_F(PanelsTest, FoldedPanelsKeepWorking) {
    form.Label_Color_ONOFF.raise_click();
    form.Label_Pallette_ONOFF.raise_click();
    // Every pixel is 255, which has red in its low byte and so reads as #ff0000. With VK_MENU
    // held, a single timer tick also stores that colour in the first palette slot, though both
    // panels are folded.
    fake.screen = [](std::int32_t, std::int32_t) { return 255; };
    fake.keys_down[platform::VK_MENU] = true;
    form.Timer_Main_Timer();
    EXPECT_EQ(form.Label_Color(0).Caption, std::string("#ff0000"));
    EXPECT_EQ(form.Label_Palette(0).BackColor, 255);
    EXPECT_EQ(form.Label_Palette(0).Caption, std::string());
}

}  // namespace
}  // namespace zephalin
