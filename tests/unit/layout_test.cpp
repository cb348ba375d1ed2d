/*
 * Builds the main window on a fake platform and checks its geometry, captions, colours,
 * containers, array bounds and stacking. The geometry check turns each control into a box and
 * compares it with its container and with the controls stacked above it, relying on controls()
 * listing the lowest first. Most tests read the form as its constructor left it, and only the last
 * one raises load and unload. The layout test makes a new form for each state it clicks its way
 * into, so one state can't leak into the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/Form_Zephalin.h"
#include "tests/support/fake_platform.h"

namespace zephalin {
namespace {

// A control's place in its container, in twips.
struct Box {
    // The right and bottom values are edges, not sizes: a control at Left 100 with Width 50 has
    // right 150. Boxes can be compared only when they belong to the same container, since
    // positions count from its corner.
    std::int32_t left, top, right, bottom;
};

Box box_of(const forms::Control& control) {
    return {control.Left, control.Top, control.Left + control.Width, control.Top + control.Height};
}

// Touching edges still count as inside, so a child may fill its container exactly.
bool inside(Box inner, Box outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Neighbours may share a border line: a frame's top edge is the bottom edge of the strip above
// it. More than one pixel's worth at 96 dpi is an overlap.
constexpr std::int32_t kSharedBorder = 15;

// Each value is the length of the overlap along one axis, negative where there is a gap. With
// a.right 100 and b.left 85, across is 15 and the boxes are apart whatever down is; with b.left 84
// it is 16, and they overlap if down exceeds 15 as well.
bool apart(Box a, Box b) {
    const std::int32_t across = std::min(a.right, b.right) - std::max(a.left, b.left);
    const std::int32_t down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return across <= kSharedBorder || down <= kSharedBorder;
}

// A negative Index marks a control outside any array. An array element gets its index added, as in
// "Label_Palette(31)", because its Name alone is shared by the whole array.
std::string name_of(const forms::Control& control) {
    return control.Index < 0 ? control.Name
                             : control.Name + "(" + std::to_string(control.Index) + ")";
}

// Two visible controls of one container lie apart, or the one stacked higher lies wholly on
// the other (a toggle on its strip, a button on its row, everything on a frame's background);
// every child lies inside its frame, and every control of the window inside its inner area.
::testing::AssertionResult laid_out_cleanly(const Form_Zephalin& form) {
    const std::vector<forms::Control*>& all = form.controls();  // lowest first
    for (std::size_t i = 0; i < all.size(); ++i) {
        const forms::Control& low = *all[i];
        // Hidden controls may lie anywhere, and a timer has no place on the window to judge.
        if (!low.Visible || low.kind() == forms::Kind::Timer) continue;
        const forms::Control* container = low.container();
        // For the window itself the inner height is the limit, not its Height. The room starts at
        // 0, 0 because a control's position is relative to its container.
        const Box room = container == &form ? Box{0, 0, form.Width, form.inner_height()}
                                            : Box{0, 0, container->Width, container->Height};
        if (!inside(box_of(low), room))
            return ::testing::AssertionFailure()
                   << name_of(low) << " reaches out of " << name_of(*container);
        // Starting at i + 1 takes each pair once and makes the second control the higher one. That
        // order matters below: a higher control may lie wholly on a lower one, but a big one
        // covering a small one beneath it is a failure.
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            const forms::Control& high = *all[j];
            if (!high.Visible || high.container() != container) continue;
            if (!apart(box_of(low), box_of(high)) && !inside(box_of(high), box_of(low)))
                return ::testing::AssertionFailure()
                       << name_of(high) << " overlaps " << name_of(low);
        }
    }
    return ::testing::AssertionSuccess();
}

class LayoutTest : public ::testing::Test {
  protected:
    // The form is constructed with the fake platform, so the fake has to be declared first: it is
    // then built before the form and destroyed after it.
    testing::FakePlatform fake;
    Form_Zephalin form{fake, Version{1, 0, 0}};
};

// In every state the window can be in: Hold narrows the rows and shows the Copy buttons, a
// folded panel hides its frame and moves what lies below it up.
TEST_F(LayoutTest, ControlsLieApartOrOnEachOtherAndInsideTheirContainers) {
    using Clicks = std::vector<forms::Label Form_Zephalin::*>;
    // The clicks are pointers to members rather than to labels, so the table can be written before
    // any form exists and applied to each new one.
    const struct {
        const char* state;
        Clicks clicks;
    } states[] = {
        {"as it opens", {}},
        {"held", {&Form_Zephalin::Label_Hold}},
        {"colour folded", {&Form_Zephalin::Label_Color_ONOFF}},
        {"palette folded", {&Form_Zephalin::Label_Pallette_ONOFF}},
        {"zoom folded", {&Form_Zephalin::Label_Image_ONOFF}},
        {"all folded",
         {&Form_Zephalin::Label_Color_ONOFF, &Form_Zephalin::Label_Pallette_ONOFF,
          &Form_Zephalin::Label_Image_ONOFF}},
    };
    for (const auto& state : states) {
        // A form of its own for each state keeps the clicks from adding up. On a shared form, the
        // toggles clicked for earlier states would still be in effect for "all folded".
        Form_Zephalin f(fake, Version{1, 0, 0});
        for (forms::Label Form_Zephalin::*click : state.clicks) (f.*click).raise_click();
        EXPECT_TRUE(laid_out_cleanly(f)) << state.state;
    }
}

TEST_F(LayoutTest, LabelsShowTheirCaptionsInTheirColours) {
    const struct {
        // These are references into the fixture's form, so the rows show its live labels and
        // name_of can identify them. For control arrays, one element is checked as a sample.
        const forms::Label& label;
        const char* caption;
        forms::Color back, fore;
    } labels[] = {
        {form.Label_Color_Label, "Color", 0x00C0C0FF, 0},
        {form.Label_Color_ONOFF, "-", 0x008080FF, 0},
        {form.Label_Pallette_Label, "Color Palette(Alt Key)", 0x00C0FFC0, 0},
        {form.Label_Pallette_ONOFF, "-", 0x0080FF80, 0},
        {form.Label_Image_Label, "Zoom Image(Esc Key)", 0x00FFC0C0, 0},
        {form.Label_Image_ONOFF, "-", 0x00FF8080, 0},
        {form.Label_Velnor, "- Created by Velnor -", 0, 0x00FFFFFF},
        {form.Label_Color(0), "", 0x00FFFFFF, forms::kSystemWindowText},
        {form.Label_Copy(2), "Copy", 0x00FFFFFF, 0},
        {form.Label_Save, "Save", 0x00FFFFFF, 0},
        {form.Label_Delete, "Delete", 0x00FFFFFF, 0},
        {form.Label_Palette(31), "x", 0x00FFFFFF, forms::kSystemWindowText},
        {form.Label_Hold, "Hold", 0x00FFFFFF, 0},
        {form.Label_DragMode, "DragMode", 0x00FFFFFF, 0},
        {form.Label_Clear, "Clear", 0x00FFFFFF, 0},
        {form.Label2, "", 0x00FFC0C0, 0},
    };
    for (const auto& l : labels) {
        EXPECT_EQ(l.label.Caption, std::string(l.caption)) << name_of(l.label);
        EXPECT_EQ(l.label.BackColor, l.back) << name_of(l.label);
        EXPECT_EQ(l.label.ForeColor, l.fore) << name_of(l.label);
    }
}

// The comparison runs both ways: each row must find its control in the right container, and each
// control must have a row. A control added to the form therefore fails here until it is listed.
// Elements of an array share one Name, so a single row covers them all.
TEST_F(LayoutTest, EveryControlExistsInItsContainer) {
    const std::pair<const char*, const forms::Control*> containers[] = {
        {"Label_Color_Label", &form},
        {"Label_Color_ONOFF", &form},
        {"Frame_Color", &form},
        {"Label_Pallette_Label", &form},
        {"Label_Pallette_ONOFF", &form},
        {"Frame_Pallette", &form},
        {"Label_Image_Label", &form},
        {"Label_Image_ONOFF", &form},
        {"Frame_Image", &form},
        {"Label_Velnor", &form},
        {"Timer_Main", &form},
        {"Timer_Save", &form},
        {"Timer_Notice", &form},
        {"Label_Color", &form.Frame_Color},
        {"Label_Copy", &form.Frame_Color},
        {"Check_Header", &form.Frame_Color},
        {"Shape_Color", &form.Frame_Color},
        {"Combo_Pallette", &form.Frame_Pallette},
        {"Label_Save", &form.Frame_Pallette},
        {"Label_Delete", &form.Frame_Pallette},
        {"Line1", &form.Frame_Pallette},
        {"Label_Palette", &form.Frame_Pallette},
        {"Label_Hold", &form.Frame_Pallette},
        {"Label_DragMode", &form.Frame_Pallette},
        {"Label_Clear", &form.Frame_Pallette},
        {"Shape_Pallette", &form.Frame_Pallette},
        {"Label2", &form.Frame_Image},
        {"Option_Zoom", &form.Frame_Image},
        {"Image_Capture", &form.Frame_Image},
        {"Picture_Capture_Base", &form.Frame_Image},
        {"Shape_Image", &form.Frame_Image},
    };
    std::set<std::string> expected;
    for (const auto& [name, container] : containers) {
        expected.insert(name);
        // The container check inside the loop doesn't run for a name that no control has, so
        // without this flag a missing control would pass.
        bool seen = false;
        for (forms::Control* control : form.controls()) {
            if (control->Name != name) continue;
            seen = true;
            EXPECT_EQ(control->container(), container) << name;
        }
        EXPECT_TRUE(seen) << name;
    }
    for (forms::Control* control : form.controls())
        EXPECT_TRUE(expected.contains(control->Name)) << control->Name;
}

// UBound is the last index, not the count: 31 means 32 palette labels, from 0 to 31. The loop also
// checks that each element knows its own position, which name_of and the buffer sizes below rely
// on.
TEST_F(LayoutTest, ArraysHaveTheirBounds) {
    EXPECT_EQ(form.Label_Color.UBound(), 3);
    EXPECT_EQ(form.Label_Copy.UBound(), 3);
    EXPECT_EQ(form.Label_Palette.UBound(), 31);
    EXPECT_EQ(form.Option_Zoom.UBound(), 2);
    EXPECT_EQ(form.Picture_Capture_Base.UBound(), 2);
    for (int i = 0; i <= 31; ++i) EXPECT_EQ(form.Label_Palette(i).Index, i);
}

// These are the values before load is raised, so the caption is still the bare name without a
// version.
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
    // Each side is half the one before, rounded down: 1358, 679, 339. The buffer's own Index picks
    // the entry, so the order of iteration doesn't matter.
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
    // The rank is the position in controls(), so a smaller one lies lower. A control that isn't in
    // the list would rank above all others, which could let a comparison pass.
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
    // The pairs here share a container and may cover each other. In the wrong order a background
    // would hide the control that belongs on it.
    EXPECT_LT(rank(form.Label2), rank(form.Option_Zoom(0)));
    EXPECT_LT(rank(form.Shape_Image), rank(form.Image_Capture));
    EXPECT_LT(rank(form.Label2), rank(form.Image_Capture));
}

// The 10 shows that a part may have more than one digit and is written without padding.
TEST(VersionCaption, IsNameAndPlainDecimalNumbers) {
    EXPECT_EQ(Form_Zephalin::version_caption({1, 0, 0}), "Zephalin Ver.1.0.0");
    EXPECT_EQ(Form_Zephalin::version_caption({2, 10, 3}), "Zephalin Ver.2.10.3");
}

TEST_F(LayoutTest, LoadSetsTheCaptionThenPlacesTheWindowOnTop) {
    form.raise_load();
    EXPECT_EQ(form.Caption, std::string("Zephalin Ver.1.0.0"));
    // This has to be an ASSERT: calling front() on an empty list is undefined, so the test must
    // stop if nothing was placed.
    ASSERT_FALSE(fake.placements.empty());
    EXPECT_EQ(fake.placements.front().insert_after, platform::HWND_TOPMOST);
    EXPECT_EQ(fake.placements.front().flags, 0x43u);
    form.raise_unload();
    // Unloading must take the topmost state back, so the last recorded placement is the one that
    // counts.
    EXPECT_EQ(fake.placements.back().insert_after, platform::HWND_NOTOPMOST);
    EXPECT_EQ(fake.placements.back().flags, 0x43u);
}

}  // namespace
}  // namespace zephalin
