/*
 * Drives the form over a fake platform and checks how its 32 swatches change: by Alt over a
 * colour, clicks with and without Hold, Clear, and drag and drop. A swatch is empty when its
 * caption is exactly "x"; its colour alone does not tell, since empty swatches are white and white
 * may also be stored. Most tests fill some slots, raise the events a user would cause, and compare
 * the whole palette with an expected one, so a stray change in another slot fails as well. Tests
 * with a table of cases build a new platform and form for each case, so nothing carries over.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/Form_Zephalin.h"
#include "tests/support/fake_platform.h"
#include "tests/support/swatches.h"

namespace zephalin {
namespace {

using namespace testing::swatches;

// Red is the low byte, green the next and blue the third: 4227327 is 0x4080FF, which gives 255,
// 128 and 64.
constexpr forms::Color kOrange = 4227327;    // rgb(255,128,64)
constexpr forms::Color kSlate = 0x00563412;  // rgb(18,52,86)

// Slots 0..count-1 filled with distinct colours, none of them white.
Filled first_slots(int count) {
    Filled filled;
    // Slot n gets colour n + 1, so even 32 slots stop at colour 32 and never already hold kOrange,
    // which the Alt tests add.
    for (int slot = 0; slot < count; ++slot) filled.emplace_back(slot, slot + 1);
    return filled;
}

// What the four notation rows show: caption and back colour.
std::vector<std::pair<std::string, forms::Color>> rows_of(const Form_Zephalin& form) {
    std::vector<std::pair<std::string, forms::Color>> rows;
    for (const forms::Label& row : form.Label_Color) rows.emplace_back(row.Caption, row.BackColor);
    return rows;
}

// Hold is read from the label's back colour, so these tests see the state just as the user does.
bool held(const Form_Zephalin& form) {
    return form.Label_Hold.BackColor == kHoldOn;
}

// One tick with Alt down and the given colour under the pointer.
void alt_tick(testing::FakePlatform& fake, Form_Zephalin& form, forms::Color under_pointer) {
    // The colour is captured by value because the fake keeps the function after this call returns.
    // Alt also stays down in the fake afterwards.
    fake.screen = [under_pointer](std::int32_t, std::int32_t) { return under_pointer; };
    fake.keys_down[platform::VK_MENU] = true;
    form.Timer_Main_Timer();
}

class PaletteEditingTest : public ::testing::Test {
  protected:
    testing::FakePlatform fake;
    Form_Zephalin form{fake, Version{1, 0, 0}};
};

TEST_F(PaletteEditingTest, FindEmptySlotTakesTheLowestSwatchCaptionedExactlyX) {
    // One character a slot: '.' empty, '#' filled, 'X' a swatch captioned "X" (not empty).
    const std::pair<std::string_view, int> cases[] = {
        {"................................", 0},  {"#####...........................", 5},
        {"#######.############.###########", 7},  {"###############################.", 31},
        {"XX..............................", 2},  {"################################", -1},
        {"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", -1},
    };
    for (const auto& [layout, expected] : cases) {
        SCOPED_TRACE(layout);
        testing::FakePlatform local;
        Form_Zephalin f(local, Version{1, 0, 0});
        for (int slot = 0; slot < 32; ++slot) {
            // Each layout needs 32 characters, as the index is not checked. In the third layout
            // slots 7 and 20 are empty and 7 must win.
            const char mark = layout[static_cast<std::size_t>(slot)];
            if (mark == '#') fill(f, {{slot, slot + 1}});
            if (mark == 'X') f.Label_Palette(slot).Caption = std::string("X");
        }
        // No case expects 12, so an argument that the search left untouched would show. When
        // nothing is empty it must become -1.
        std::int16_t slot = 12;
        EXPECT_EQ(f.Find_Empty_Slot(slot), expected != -1);
        EXPECT_EQ(slot, expected);
    }
}

TEST_F(PaletteEditingTest, IsNewPaletteColorLooksOnlyAtFilledSwatches) {
    // The caption decides whether a swatch counts, and then the whole value is compared:
    // 0x010000FF does not make 255 a known colour, and neither does a swatch of colour 255
    // captioned "x".
    struct Case {
        const char* what;
        std::vector<std::pair<int, Swatch>> swatches;
        forms::Color color;
        bool is_new;
    };
    const Case cases[] = {
        {"white among empty swatches", {}, forms::kWhite, true},
        {"filled white", {{5, {forms::kWhite, ""}}}, forms::kWhite, false},
        {"held by the last swatch", {{31, {255, ""}}}, 255, false},
        {"held by the first swatch", {{0, {0, ""}}}, 0, false},
        {"a neighbouring colour", {{3, {255, ""}}}, 254, true},
        {"equal only in the low 24 bits", {{4, {0x010000FF, ""}}}, 255, true},
        {"an empty swatch of that colour", {{2, {255, "x"}}}, 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FakePlatform local;
        Form_Zephalin f(local, Version{1, 0, 0});
        for (const auto& [slot, swatch] : c.swatches) {
            // Set directly because a Filled carries only slot and colour, while one case needs an
            // empty swatch that is not white.
            f.Label_Palette(slot).BackColor = swatch.color;
            f.Label_Palette(slot).Caption = swatch.caption;
        }
        EXPECT_EQ(f.Is_New_Palette_Color(c.color), c.is_new);
    }
}

TEST_F(PaletteEditingTest, AltAddsThePointerColourToTheLowestEmptySwatch) {
    struct Case {
        Filled before;
        forms::Color color;
        int slot;
        const char* row0;
    };
    // With slots 0 and 2 filled the gap at 1 comes before 3. White must be added even though the
    // empty swatches are white already, and 31 filled slots leave just the last one.
    const Case cases[] = {
        {{{0, 255}, {2, 65280}}, kOrange, 1, "#ff8040"},
        {{}, forms::kWhite, 0, "#ffffff"},
        {first_slots(31), forms::kWhite, 31, "#ffffff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        testing::FakePlatform local;
        Form_Zephalin f(local, Version{1, 0, 0});
        fill(f, c.before);
        alt_tick(local, f, c.color);

        Filled after = c.before;
        after.emplace_back(c.slot, c.color);
        EXPECT_EQ(palette_of(f), palette_with(after));
        EXPECT_EQ(f.Label_Color(0).Caption, std::string(c.row0));
        EXPECT_EQ(f.Label_Color(0).BackColor, c.color);
        // One tick that sees Alt down pauses exactly once, whether or not it adds a colour.
        EXPECT_EQ(local.sleeps, std::vector<std::uint32_t>{100});
    }
}

TEST_F(PaletteEditingTest, AltThatAddsNothingLeavesSwatchesAndRowsAndStillPauses) {
    struct Case {
        const char* what;
        Filled before;
        forms::Color under_pointer;
    };
    const Case cases[] = {
        {"palette full", first_slots(32), kOrange},
        {"colour present", {{0, 255}, {4, kOrange}}, kOrange},
        {"white present", {{9, forms::kWhite}}, forms::kWhite},
        // An unreadable pixel is never prepared, so the window's tag is still empty.
        {"nothing prepared yet", {{0, 255}}, platform::CLR_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FakePlatform local;
        Form_Zephalin f(local, Version{1, 0, 0});
        fill(f, c.before);
        // With Hold on the tick prepares without showing, so only Alt could refresh the rows.
        f.Label_Hold.raise_click();
        // Taken after the click on Hold, so that only a change made by the tick can make the
        // comparison fail.
        const auto rows = rows_of(f);

        alt_tick(local, f, c.under_pointer);

        EXPECT_EQ(palette_of(f), palette_with(c.before));
        EXPECT_EQ(rows_of(f), rows);
        EXPECT_TRUE(held(f));
        EXPECT_EQ(local.sleeps, std::vector<std::uint32_t>{100});
    }
}

TEST_F(PaletteEditingTest, AltWithHoldOnAddsThePointerColourShowsItAndKeepsHold) {
    fill(form, {{0, kSlate}});
    // Clicking a filled swatch turns Hold on and shows its colour, so the rows start out with
    // something other than the pointer's colour.
    form.Label_Palette(0).raise_click();
    ASSERT_EQ(form.Label_Color(0).Caption, std::string("#123456"));

    alt_tick(fake, form, kOrange);

    EXPECT_EQ(palette_of(form), palette_with({{0, kSlate}, {1, kOrange}}));
    // Percentages are rounded from 255: 128 gives 50.2 and so 50%, 64 gives 25.1 and so 25%. The
    // fourth row has no text but takes the colour too.
    const std::vector<std::pair<std::string, forms::Color>> shown = {{"#ff8040", kOrange},
                                                                     {"rgb(255,128,64)", kOrange},
                                                                     {"rgb(100%,50%,25%)", kOrange},
                                                                     {"", kOrange}};
    EXPECT_EQ(rows_of(form), shown);
    EXPECT_TRUE(held(form));
    EXPECT_TRUE(form.Label_Copy(0).Visible);
}

// What the window sees, in order: 'A'/'a' Alt down/up, 'T'/'t' another key down/up, 'E'/'e' Esc
// down/up, 'l' the window loses the keyboard, '1'..'3' a tick over that colour, 's' a second
// passes (the save timer fires if it runs), 'c' the window closes.
struct AltScript {
    const char* name;
    const char* events;
    Filled expected;  // beside the swatch filled before any Alt
};

// googletest finds this by the argument's type, so a failure prints the script's name and events
// instead of raw bytes.
void PrintTo(const AltScript& script, std::ostream* out) {
    *out << script.name << " \"" << script.events << '"';
}

constexpr forms::Color kBefore = 0x00ABCDEF;
constexpr forms::Color kThird = 0x00102030;

class AltChordTest : public ::testing::TestWithParam<AltScript> {};

// Plays the events one by one. In "A1a2A3T2" the first press adds kOrange to slot 1, the tick
// after its release adds nothing, the second press adds kThird to slot 2, and T makes that press a
// chord, which takes back kThird alone.
TEST_P(AltChordTest, AnAltThatBecomesAChordLeavesTheSwatchesAsBeforeIt) {
    testing::FakePlatform fake;
    Form_Zephalin form(fake, Version{1, 0, 0});
    fill(form, {{0, kBefore}});
    const forms::Color colors[] = {kOrange, kSlate, kThird};
    bool written = false;
    for (const char event : std::string_view(GetParam().events)) {
        switch (event) {
            case 'A':
            case 'a':
                // Keys are reported to the latch as they change, not set as held in keys_down, so
                // a script can press and release Alt between two ticks, as "ATat1" does.
                fake.latch.key_changed(platform::VK_MENU, event == 'A');
                break;
            case 'T':
            case 't':
                fake.latch.key_changed(9, event == 'T');
                break;
            case 'E':
            case 'e':
                fake.latch.key_changed(platform::VK_ESCAPE, event == 'E');
                break;
            case 'l':
                fake.latch.forget();
                break;
            case 's':
                if (form.Timer_Save.Enabled) form.Timer_Save.raise_timer();
                // Set even if the timer was not running, so that a save which should have been due
                // but was not started fails the file check below.
                written = true;
                break;
            case 'c':
                form.Form_Unload();
                written = true;
                break;
            default: {
                // A character without a case of its own lands here, so scripts may use only '1' to
                // '3' as colours; others would index outside the array.
                const forms::Color color = colors[event - '1'];
                fake.screen = [color](std::int32_t, std::int32_t) { return color; };
                form.Timer_Main_Timer();
            }
        }
    }
    Filled expected = GetParam().expected;
    // Put in front, so that a second entry, if there is one, is the script's first kept colour.
    expected.emplace(expected.begin(), 0, kBefore);
    EXPECT_EQ(palette_of(form), palette_with(expected));
    // What the close or the save timer wrote last is what the window shows.
    if (written) {
        const std::string file = fake.directory().read("ColorPalette.ini");
        // In the scripts that write and keep a colour, slot 1 holds kOrange; where nothing is kept
        // it must have been written back as "x".
        const std::string slot1 = expected.size() > 1 ? std::to_string(kOrange) : "x";
        // The line end is part of the search, so a longer number that merely begins with the same
        // digits does not match.
        EXPECT_NE(file.find("Palette0=" + std::to_string(kBefore) + "\r\n"), std::string::npos);
        EXPECT_NE(file.find("Palette1=" + slot1 + "\r\n"), std::string::npos) << file;
    }
}

// In "A1Tta2" the chord and the release both fall between two ticks; the tick over 2 sees Alt up,
// yet kOrange must still be taken back. In "TA1t2a" the other key was down before Alt, so its
// release changes nothing and both colours stay.
INSTANTIATE_TEST_SUITE_P(
    Scripts, AltChordTest,
    ::testing::Values(
        AltScript{"HeldAloneKeepsEachColour", "A12a3", {{1, kOrange}, {2, kSlate}}},
        AltScript{"ChordTakesBackEveryColourOfThatPressAndAddsNoMore", "A12T3ta3", {}},
        AltScript{"ChordTappedBetweenTwoTicksAddsNothing", "ATat1", {}},
        AltScript{"OnlyThePressThatBecameAChordLosesItsColours", "A1a2A3T2", {{1, kOrange}}},
        AltScript{"ChordAfterAReleaseNotYetTickedStillCounts", "A1Tta2", {}},
        AltScript{"KeyHeldBeforeAltIsNoChord", "TA1t2a", {{1, kOrange}, {2, kSlate}}},
        AltScript{"EscWithAltIsNoChord", "A1E2e3a", {{1, kOrange}, {2, kSlate}, {3, kThird}}},
        AltScript{"WindowLostWhileHeld", "A1l2", {}}, AltScript{"CloseWhileHeld", "A1c", {}},
        AltScript{"CloseAfterAChordNotYetTicked", "A1Tc", {}},
        AltScript{"CloseAfterAPlainRelease", "A1ac", {{1, kOrange}}},
        AltScript{"ChordAfterTheColourWasWrittenIsWrittenToo", "A1sT2s", {}},
        AltScript{"LostAfterTheColourWasWrittenIsWrittenToo", "A1sl2s", {}},
        AltScript{"WrittenHeldAloneStaysWritten", "A1s2as", {{1, kOrange}, {2, kSlate}}}),
    [](const ::testing::TestParamInfo<AltScript>& param_info) {
        return std::string(param_info.param.name);
    });

TEST_F(PaletteEditingTest, ClickOnEmptySwatchChangesNothingWhateverHoldIs) {
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold);
        testing::FakePlatform local;
        Form_Zephalin f(local, Version{1, 0, 0});
        fill(f, {{0, kSlate}});
        local.screen = [](std::int32_t, std::int32_t) { return kOrange; };
        // Gives the tag and the rows a colour to lose, so a click that wrongly took over the empty
        // swatch's white would show.
        f.Timer_Main_Timer();
        if (hold) f.Label_Hold.raise_click();
        const auto rows = rows_of(f);
        const std::string tag = f.Tag;

        f.Label_Palette(3).raise_click();

        EXPECT_EQ(held(f), hold);
        EXPECT_EQ(rows_of(f), rows);
        EXPECT_EQ(f.Tag.get(), tag);
        EXPECT_EQ(palette_of(f), palette_with({{0, kSlate}}));
    }
}

TEST_F(PaletteEditingTest, ClickOnFilledSwatchHoldsAndShowsItsColourUntilHoldEnds) {
    struct Case {
        forms::Color color;
        const char* texts[3];
    };
    // The percentages show rounding, not truncation: 86 of 255 is 33.7, shown as 34%, while 52 is
    // 20.4, shown as 20%.
    const Case cases[] = {
        {kSlate, {"#123456", "rgb(18,52,86)", "rgb(7%,20%,34%)"}},
        {forms::kWhite, {"#ffffff", "rgb(255,255,255)", "rgb(100%,100%,100%)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        testing::FakePlatform local;
        Form_Zephalin f(local, Version{1, 0, 0});
        fill(f, {{0, 0}, {6, c.color}});
        // A second click while held shows the newly clicked swatch.
        f.Label_Palette(0).raise_click();
        f.Label_Palette(6).raise_click();
        local.screen = [](std::int32_t, std::int32_t) { return kOrange; };
        // Without Hold this tick would put kOrange in the rows; the checks below prove that the
        // click's Hold keeps the swatch's colour there.
        f.Timer_Main_Timer();

        EXPECT_TRUE(held(f));
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(f.Label_Color(row).Caption, std::string(c.texts[row]));
            EXPECT_EQ(f.Label_Color(row).BackColor, c.color);
        }
        EXPECT_EQ(palette_of(f), palette_with({{0, 0}, {6, c.color}}));
    }
}

TEST_F(PaletteEditingTest, ClearEmptiesEverySwatchWithoutWritingAFile) {
    fill(form, {{0, 255}, {7, forms::kWhite}, {31, 0}});
    form.Label_Clear.raise_click();
    EXPECT_EQ(palette_of(form), palette_with({}));
    // The prefix covers any call whose name begins so, for one entry or many. The save timer is
    // not raised here, so this concerns the click alone.
    for (const std::string& call : fake.calls) {
        EXPECT_FALSE(call.starts_with("WritePrivateProfile")) << call;
    }
    EXPECT_FALSE(fake.directory().exists("ColorPalette.ini"));
}

TEST_F(PaletteEditingTest, DragModeClickTogglesColourAndTheDragModeOfAllSwatchesAndClear) {
    fill(form, {{2, 255}});
    const std::pair<forms::Color, int> expected[] = {
        {kDragModeOn, forms::kDragAutomatic},
        {forms::kWhite, forms::kDragManual},
    };
    EXPECT_EQ(form.Label_DragMode.BackColor, forms::kWhite);
    // The first click turns the mode on and the second off again, each time for all swatches and
    // Clear together, while the palette stays as it was.
    for (const auto& [colour, mode] : expected) {
        form.Label_DragMode.raise_click();
        EXPECT_EQ(form.Label_DragMode.BackColor, colour);
        for (const forms::Label& swatch : form.Label_Palette) EXPECT_EQ(swatch.DragMode, mode);
        EXPECT_EQ(form.Label_Clear.DragMode, mode);
    }
    EXPECT_EQ(palette_of(form), palette_with({{2, 255}}));
}

TEST_F(PaletteEditingTest, SwatchDroppedOnSwatchExchangesColourAndCaption) {
    struct Case {
        const char* what;
        Filled before;
        int source, target;
        Filled after;
    };
    // In "filled white onto empty" both colours are white, so only the exchanged captions show
    // that anything moved.
    const Case cases[] = {
        {"filled onto empty", {{0, 255}}, 0, 5, {{5, 255}}},
        {"empty onto filled", {{0, 255}}, 5, 0, {{5, 255}}},
        {"filled onto filled", {{0, 255}, {1, kOrange}}, 0, 1, {{0, kOrange}, {1, 255}}},
        {"filled white onto empty", {{0, forms::kWhite}}, 0, 9, {{9, forms::kWhite}}},
        {"onto itself", {{2, 255}}, 2, 2, {{2, 255}}},
        {"empty onto empty", {}, 3, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FakePlatform local;
        Form_Zephalin f(local, Version{1, 0, 0});
        f.Label_DragMode.raise_click();
        fill(f, c.before);
        // The event is raised on the target and is given the source.
        f.Label_Palette(c.target).raise_drag_drop(f.Label_Palette(c.source));
        EXPECT_EQ(palette_of(f), palette_with(c.after));
    }
}

TEST_F(PaletteEditingTest, ClearDroppedOnASwatchOrOnItselfChangesNothing) {
    form.Label_DragMode.raise_click();
    const Filled before = {{0, 255}, {1, forms::kWhite}};
    fill(form, before);
    // An exchange as between two swatches would put "Clear" into a swatch and a swatch's caption
    // on the Clear label; the last two checks would catch that.
    form.Label_Palette(0).raise_drag_drop(form.Label_Clear);
    form.Label_Palette(5).raise_drag_drop(form.Label_Clear);
    form.Label_Clear.raise_drag_drop(form.Label_Clear);
    EXPECT_EQ(palette_of(form), palette_with(before));
    EXPECT_EQ(form.Label_Clear.Caption, std::string("Clear"));
    EXPECT_EQ(form.Label_Clear.BackColor, forms::kWhite);
}

TEST_F(PaletteEditingTest, SwatchDroppedOnClearBecomesEmptyAndOnlyIt) {
    form.Label_DragMode.raise_click();
    fill(form, {{0, 255}, {1, forms::kWhite}, {2, kOrange}});
    // Swatch 1 is white before and after, so its caption is what must change. Swatch 5 is already
    // empty and dropping it must do nothing.
    form.Label_Clear.raise_drag_drop(form.Label_Palette(1));
    form.Label_Clear.raise_drag_drop(form.Label_Palette(5));
    EXPECT_EQ(palette_of(form), palette_with({{0, 255}, {2, kOrange}}));
    EXPECT_EQ(form.Label_Clear.Caption, std::string("Clear"));
}

TEST_F(PaletteEditingTest, GapLeftByADropOnClearIsFilledByTheNextAlt) {
    form.Label_DragMode.raise_click();
    fill(form, first_slots(10));
    form.Label_Clear.raise_drag_drop(form.Label_Palette(3));
    alt_tick(fake, form, kOrange);
    Filled expected = first_slots(10);
    // first_slots lists the slots in order, so index 3 is slot 3. The new colour belongs there and
    // not in slot 10, the first one after the filled run.
    expected[3].second = kOrange;
    EXPECT_EQ(palette_of(form), palette_with(expected));
}

}  // namespace
}  // namespace zephalin
