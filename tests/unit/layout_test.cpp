#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/Form_Zephalin.h"
#include "tests/support/fake_platform.h"

namespace zephalin {
namespace {

struct Place {
    const char* name;
    int index;
    std::int32_t left, top, width, height;
    const char* caption;
    forms::Color back, fore;
};

class LayoutTest : public ::testing::Test {
protected:
    testing::FakePlatform fake;
    Form_Zephalin form{fake, Version{1, 0, 0}};

    forms::Control* find(std::string_view name, int index) {
        for (forms::Control* control : form.controls())
            if (control->Name == name && control->Index == index) return control;
        return nullptr;
    }
};

TEST_F(LayoutTest, LabelsStandAtTheirPlacesWithTheirCaptionsAndColours) {
    const Place places[] = {
        {"Label_Color_Label", -1, 0, 0, 2715, 255, "Color", 0x00C0C0FF, 0},
        {"Label_Color_ONOFF", -1, 2580, 0, 135, 255, "-", 0x008080FF, 0},
        {"Label_Pallette_Label", -1, 0, 1800, 2715, 255, "Color Palette(Alt Key)", 0x00C0FFC0, 0},
        {"Label_Pallette_ONOFF", -1, 2580, 1800, 135, 255, "-", 0x0080FF80, 0},
        {"Label_Image_Label", -1, 0, 4380, 2715, 255, "Zoom Image(Esc Key)", 0x00FFC0C0, 0},
        {"Label_Image_ONOFF", -1, 2580, 4380, 135, 255, "-", 0x00FF8080, 0},
        {"Label_Velnor", -1, 0, 7620, 2715, 255, "- Created by Velnor -", 0, 0x00FFFFFF},
        {"Label_Color", 0, 60, 60, 2595, 255, "", 0x00FFFFFF, forms::kSystemWindowText},
        {"Label_Color", 3, 60, 960, 2595, 255, "", 0x00FFFFFF, forms::kSystemWindowText},
        {"Label_Copy", 2, 2160, 660, 495, 255, "Copy", 0x00FFFFFF, 0},
        {"Label_Save", -1, 180, 420, 855, 255, "Save", 0x00FFFFFF, 0},
        {"Label_Delete", -1, 1680, 420, 855, 255, "Delete", 0x00FFFFFF, 0},
        {"Label_Palette", 0, 180, 780, 255, 255, "x", 0x00FFFFFF, forms::kSystemWindowText},
        {"Label_Palette", 9, 480, 1080, 255, 255, "x", 0x00FFFFFF, forms::kSystemWindowText},
        {"Label_Palette", 31, 2280, 1680, 255, 255, "x", 0x00FFFFFF, forms::kSystemWindowText},
        {"Label_Hold", -1, 180, 1980, 555, 255, "Hold", 0x00FFFFFF, 0},
        {"Label_DragMode", -1, 780, 1980, 1155, 255, "DragMode", 0x00FFFFFF, 0},
        {"Label_Clear", -1, 1980, 1980, 555, 255, "Clear", 0x00FFFFFF, 0},
        {"Label2", -1, 0, 0, 2715, 255, "", 0x00FFC0C0, 0},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(std::string(place.name) + "(" + std::to_string(place.index) + ")");
        auto* label = dynamic_cast<forms::Label*>(find(place.name, place.index));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->Left, place.left);
        EXPECT_EQ(label->Top, place.top);
        EXPECT_EQ(label->Width, place.width);
        EXPECT_EQ(label->Height, place.height);
        EXPECT_EQ(label->Caption, std::string(place.caption));
        EXPECT_EQ(label->BackColor, place.back);
        EXPECT_EQ(label->ForeColor, place.fore);
    }
}

TEST_F(LayoutTest, EveryControlExistsInItsContainer) {
    const std::pair<const char*, const forms::Control*> containers[] = {
        {"Label_Color_Label", &form}, {"Label_Color_ONOFF", &form},
        {"Frame_Color", &form},       {"Label_Pallette_Label", &form},
        {"Label_Pallette_ONOFF", &form}, {"Frame_Pallette", &form},
        {"Label_Image_Label", &form}, {"Label_Image_ONOFF", &form},
        {"Frame_Image", &form},       {"Label_Velnor", &form},
        {"Timer_Main", &form},        {"Timer_Save", &form},
        {"Label_Color", &form.Frame_Color},
        {"Label_Copy", &form.Frame_Color}, {"Check_Header", &form.Frame_Color},
        {"Shape_Color", &form.Frame_Color}, {"Combo_Pallette", &form.Frame_Pallette},
        {"Label_Save", &form.Frame_Pallette}, {"Label_Delete", &form.Frame_Pallette},
        {"Line1", &form.Frame_Pallette}, {"Label_Palette", &form.Frame_Pallette},
        {"Label_Hold", &form.Frame_Pallette}, {"Label_DragMode", &form.Frame_Pallette},
        {"Label_Clear", &form.Frame_Pallette}, {"Shape_Pallette", &form.Frame_Pallette},
        {"Label2", &form.Frame_Image}, {"Option_Zoom", &form.Frame_Image},
        {"Image_Capture", &form.Frame_Image}, {"Picture_Capture_Base", &form.Frame_Image},
        {"Shape_Image", &form.Frame_Image},
    };
    std::set<std::string> expected;
    for (const auto& [name, container] : containers) {
        expected.insert(name);
        bool seen = false;
        for (forms::Control* control : form.controls()) {
            if (control->Name != name) continue;
            seen = true;
            EXPECT_EQ(control->container(), container) << name;
        }
        EXPECT_TRUE(seen) << name;
    }
    for (forms::Control* control : form.controls()) EXPECT_TRUE(expected.contains(control->Name)) << control->Name;
}

TEST_F(LayoutTest, ArraysHaveTheirBounds) {
    EXPECT_EQ(form.Label_Color.UBound(), 3);
    EXPECT_EQ(form.Label_Copy.UBound(), 3);
    EXPECT_EQ(form.Label_Palette.UBound(), 31);
    EXPECT_EQ(form.Option_Zoom.UBound(), 2);
    EXPECT_EQ(form.Picture_Capture_Base.UBound(), 2);
    EXPECT_EQ(form.Label_Palette.LBound(), 0);
    for (int i = 0; i <= 31; ++i) EXPECT_EQ(form.Label_Palette(i).Index, i);
}

TEST_F(LayoutTest, InitialStateOfTheOtherControls) {
    EXPECT_EQ(form.Caption, std::string("Zephalin"));
    EXPECT_EQ(form.BackColor, 0x00E0E0E0);
    EXPECT_EQ(form.Width, 2730);
    EXPECT_EQ(form.inner_height(), 7890);
    EXPECT_EQ(form.Tag, std::string());
    EXPECT_EQ(form.Check_Header.Value, 1);
    EXPECT_EQ(form.Check_Header.Caption, std::string("#,rgb"));
    EXPECT_TRUE(form.Option_Zoom(0).Value);
    EXPECT_FALSE(form.Option_Zoom(1).Value);
    EXPECT_EQ(form.Option_Zoom(2).Caption, std::string("×8"));
    EXPECT_EQ(form.Timer_Main.Interval, 100);
    EXPECT_TRUE(form.Timer_Main.Enabled);
    for (auto& copy : form.Label_Copy) EXPECT_FALSE(copy.Visible);
    const std::int32_t sides[] = {1358, 679, 339};
    for (auto& buffer : form.Picture_Capture_Base) {
        EXPECT_FALSE(buffer.Visible);
        EXPECT_EQ(buffer.Width, sides[buffer.Index]);
        EXPECT_EQ(buffer.BackColor, forms::kSystemWindow);
    }
    EXPECT_TRUE(form.Image_Capture.Picture.get().empty());
    EXPECT_EQ(form.Combo_Pallette.ListIndex(), -1);
    EXPECT_EQ(form.Combo_Pallette.ListCount(), 0);
}

TEST_F(LayoutTest, StackingPutsBackgroundsLowestAndButtonsOverTheirRows) {
    const auto rank = [&](const forms::Control& control) {
        const auto& all = form.controls();
        return std::find(all.begin(), all.end(), &control) - all.begin();
    };
    EXPECT_LT(rank(form.Shape_Color), rank(form.Label_Color(0)));
    EXPECT_LT(rank(form.Label_Color(3)), rank(form.Label_Copy(0)));
    EXPECT_LT(rank(form.Shape_Pallette), rank(form.Line1));
    EXPECT_LT(rank(form.Line1), rank(form.Label_Palette(0)));
    EXPECT_LT(rank(form.Label_Color_Label), rank(form.Label_Color_ONOFF));
    EXPECT_LT(rank(form.Label_Color_ONOFF), rank(form.Frame_Color));
    EXPECT_LT(rank(form.Label2), rank(form.Option_Zoom(0)));
    EXPECT_LT(rank(form.Shape_Image), rank(form.Image_Capture));
    EXPECT_LT(rank(form.Label2), rank(form.Image_Capture));
}

TEST(VersionCaption, IsNameAndPlainDecimalNumbers) {
    EXPECT_EQ(Form_Zephalin::version_caption({1, 0, 0}), "Zephalin Ver.1.0.0");
    EXPECT_EQ(Form_Zephalin::version_caption({2, 10, 3}), "Zephalin Ver.2.10.3");
}

TEST_F(LayoutTest, LoadSetsTheCaptionThenPlacesTheWindowOnTop) {
    form.raise_load();
    EXPECT_EQ(form.Caption, std::string("Zephalin Ver.1.0.0"));
    ASSERT_FALSE(fake.placements.empty());
    EXPECT_EQ(fake.placements.front().insert_after, platform::HWND_TOPMOST);
    EXPECT_EQ(fake.placements.front().flags, 0x43u);
    form.raise_unload();
    EXPECT_EQ(fake.placements.back().insert_after, platform::HWND_NOTOPMOST);
    EXPECT_EQ(fake.placements.back().flags, 0x43u);
}

}  // namespace
}  // namespace zephalin
