/*
 * Checks the role, name, value, description and pressed state that the form reports for its
 * controls, and that the tab order reaches the controls that act. The tests bring a fresh form on
 * a fake platform into a state through its click handlers and user calls, then ask form.accessible
 * about a control. The fixture attaches no observer, so the answers come from the form's own
 * state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Form_Zephalin.h"
#include "forms/label_press.h"
#include "tests/support/fake_platform.h"

namespace zephalin {
namespace {

using forms::Role;

class AccessibleTest : public ::testing::Test {
  protected:
    testing::FakePlatform fake;
    // Takes fake by reference, so fake has to stay declared above it: members are built in this
    // order and destroyed in reverse.
    Form_Zephalin form{fake, Version{1, 0, 0}};

    // Makes a swatch count as filled by hand: an empty Caption marks it as filled, and BackColor
    // is the colour it holds.
    void fill_swatch(int slot, forms::Color color) {
        form.Label_Palette(slot).BackColor = color;
        form.Label_Palette(slot).Caption = std::string();
    }
};

struct Expected {
    const char* what;
    Role role;
    std::string name;
};

// Swatch 3 holds #3c5a8f and was recalled (Hold on), the colour panel is folded.
TEST_F(AccessibleTest, EveryControlSaysWhatItIsAndWhatItDoes) {
    // Colours keep red in the lowest byte, so 0x008f5a3c is red 3c, green 5a, blue 8f. Slots count
    // from 0 and spoken names from 1, hence slot 2 and "Swatch 3".
    fill_swatch(2, 0x008f5a3c);
    // The recall puts the colour in the display rows and turns Hold on; the Copy names and the
    // pressed state below depend on it.
    form.Label_Palette_Click(2);
    form.Label_Color_ONOFF_Click();
    // Names follow the state: a toggle says what its next click does, and a Copy button says which
    // text it would copy. No name table is written in this test, and Copy 3 is expected to be a
    // bare "Copy".
    const std::vector<std::pair<const forms::Control*, Expected>> table = {
        {&form.Label_Color_ONOFF, {"colour toggle", Role::Button, "Unfold the colour panel"}},
        {&form.Label_Pallette_ONOFF, {"palette toggle", Role::Button, "Fold the palette panel"}},
        {&form.Label_Image_ONOFF, {"zoom toggle", Role::Button, "Fold the zoom panel"}},
        {&form.Label_Color(0), {"row 0", Role::Text, "Hexadecimal"}},
        {&form.Label_Color(3), {"row 3", Role::Text, "Colour name"}},
        {&form.Label_Copy(0), {"Copy 0", Role::Button, "Copy #3c5a8f"}},
        {&form.Label_Copy(1), {"Copy 1", Role::Button, "Copy rgb(60,90,143)"}},
        {&form.Label_Copy(3), {"Copy 3", Role::Button, "Copy"}},
        {&form.Check_Header, {"switch", Role::CheckBox, "#,rgb"}},
        {&form.Combo_Pallette, {"name box", Role::ComboBox, "Palette name"}},
        {&form.Label_Save, {"Save", Role::Button, "Save"}},
        {&form.Label_Delete, {"Delete", Role::Button, "Delete"}},
        {&form.Label_Palette(0), {"swatch 0", Role::Button, "Swatch 1, empty"}},
        {&form.Label_Palette(2), {"swatch 2", Role::Button, "Swatch 3, #3c5a8f"}},
        {&form.Label_Hold, {"Hold", Role::Button, "Hold"}},
        {&form.Label_DragMode, {"DragMode", Role::Button, "Drag mode"}},
        {&form.Label_Clear, {"Clear", Role::Button, "Clear"}},
        {&form.Option_Zoom(1), {"x4", Role::RadioButton, "×4"}},
        {&form.Image_Capture, {"image", Role::Image, "Zoom image"}},
        {&form.Frame_Image, {"zoom panel", Role::Group, "Zoom panel"}},
        {&form.Label_Pallette_Label, {"header", Role::StaticText, "Color Palette(Alt Key)"}},
        {&form.Label2, {"strip", Role::None, ""}},
        {&form.Shape_Color, {"shape", Role::None, ""}},
        {&form, {"window", Role::Window, "Zephalin"}},
    };
    for (const auto& [control, expected] : table) {
        const forms::Accessible seen = form.accessible(*control);
        EXPECT_EQ(seen.role, expected.role) << expected.what;
        EXPECT_EQ(seen.name, expected.name) << expected.what;
    }
    // The bytes 3c, 5a and 8f in decimal. A row's name says what it is, and its value carries the
    // colour.
    EXPECT_EQ(form.accessible(form.Label_Color(1)).value, "rgb(60,90,143)");
    EXPECT_TRUE(form.accessible(form.Label_Hold).pressed);
    EXPECT_FALSE(form.accessible(form.Label_DragMode).pressed);
}

TEST_F(AccessibleTest, TheImageDescribesWhatItShows) {
    EXPECT_EQ(form.accessible(form.Image_Capture).description, "Empty until Esc is pressed");
    // Index 1 is ×4 and index 2 is ×8, which is where the "8 times" below comes from. Choose
    // before capturing, because the text describes the picture taken.
    form.Option_Zoom(2).user_choose();
    form.Capture_Zoom();
    EXPECT_EQ(form.accessible(form.Image_Capture).description,
              "The screen around the pointer when Esc was last down, magnified 8 times");
}

// Decides by kind whether a control does something for the user. A label counts only when it has a
// click handler, so headers and strips drop out; the cast is valid because kind() has just said
// Label.
bool acts(const forms::Control& control) {
    switch (control.kind()) {
        case forms::Kind::Label:
            return static_cast<const forms::Label&>(control).on_click != nullptr;
        case forms::Kind::CheckBox:
        case forms::Kind::OptionButton:
        case forms::Kind::ComboBox:
            return true;
        default:
            return false;
    }
}

// Tab walks every control that acts, once each, from the name box; none of them is nameless.
TEST_F(AccessibleTest, TabOrderHoldsEveryControlThatActsOnceFromTheNameBox) {
    const std::vector<forms::Control*>& order = form.TabOrder;
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), &form.Combo_Pallette);
    int acting = 0;
    for (const forms::Control* control : form.controls()) {
        if (!acts(*control)) continue;
        ++acting;
        EXPECT_EQ(std::count(order.begin(), order.end(), control), 1) << control->Name;
        const forms::Accessible seen = form.accessible(*control);
        EXPECT_FALSE(seen.name.empty()) << control->Name;
        // An acting control read out as plain text would hide that it can be pressed.
        EXPECT_NE(seen.role, Role::StaticText) << control->Name;
    }
    // Closes the other direction: the acting controls were found once each, so equal sizes mean
    // that the order holds nothing else.
    EXPECT_EQ(static_cast<int>(order.size()), acting);
}

TEST_F(AccessibleTest, AKeyOnALabelClicksItOrInDragModeDropsItOnItself) {
    fill_swatch(0, 255);
    // Outside drag mode a key is a click, here a recall of the filled swatch.
    forms::activate(form.Label_Palette(0));
    EXPECT_EQ(form.Label_Hold.BackColor, kHoldOn) << "a recall turns Hold on";

    form.Label_DragMode_Click();
    // In drag mode the key drops the label on itself. Clear must land on Clear and not on a
    // swatch, so swatch 0 keeps its empty Caption and stays filled.
    forms::activate(form.Label_Clear);
    EXPECT_EQ(form.Label_Palette(0).Caption, std::string()) << "Clear dropped on itself";
    forms::activate(form.Label_Palette(0));
    EXPECT_EQ(form.Label_Palette(0).BackColor, 255);
}

}  // namespace
}  // namespace zephalin
