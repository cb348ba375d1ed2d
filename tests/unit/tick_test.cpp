/*
 * Drives Form_Zephalin's main timer by hand against a fake platform and checks what one tick
 * reads, prepares, shows and does about hot keys. A tick samples the pixel under the pointer,
 * prepares its texts, shows them unless the display is held, and then looks at Alt and Escape. The
 * tests tell the two stages apart by the row labels: Tag carries the prepared text and Caption the
 * shown one, while the form's own Tag holds the sampled colour as a decimal number. The platform
 * records its calls by name, so the order and number of calls can be compared too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Form_Zephalin.h"
#include "tests/support/fake_platform.h"

namespace zephalin {
namespace {

class TickTest : public ::testing::Test {
  protected:
    testing::FakePlatform fake;
    // Declared after fake because it is built on it; members are destroyed in reverse, so the
    // platform outlives the form.
    Form_Zephalin form{fake, Version{1, 0, 0}};

    void pointer_on(forms::Color color) {
        // The colour is captured by value, as the function is called long after this parameter is
        // gone.
        fake.screen = [color](std::int32_t, std::int32_t) { return color; };
    }
    // Counts reads of the name table, one for each new colour. A tick that prepares the same
    // colour again adds nothing here.
    int preparations() {
        int count = 0;
        for (const std::string& call : fake.calls) count += call == "GetPrivateProfileString";
        return count;
    }
    // The form's hold state is read from the button: white means not held.
    bool held() { return form.Label_Hold.BackColor != forms::kWhite; }
};

TEST_F(TickTest, ReadsThePixelUnderThePointerThroughTheWindowUnderIt) {
    fake.pointer = {110, 220};
    fake.window_rect = {100, 200, 300, 400};
    // One red pixel on a black screen, so a read at any other place cannot give #ff0000.
    fake.screen = [](std::int32_t x, std::int32_t y) { return x == 110 && y == 220 ? 255 : 0; };
    form.Timer_Main_Timer();
    // The whole list is compared: the window's DC is released before the texts are prepared, the
    // name is looked up once, and without a key down there is no Sleep.
    const std::vector<std::string> expected = {
        "GetCursorPos", "WindowFromPoint",         "GetWindowDC",     "GetWindowRect",  "GetPixel",
        "ReleaseDC",    "GetPrivateProfileString", "GetKeyState(18)", "GetKeyState(27)"};
    EXPECT_EQ(fake.calls, expected);
    EXPECT_EQ(form.Label_Color(0).Caption, std::string("#ff0000"));
}

// On a monitor left of the primary the pointer and the window's corner are negative; the pixel
// is read at their difference.
TEST_F(TickTest, ReadsThePixelOnAMonitorLeftOfThePrimary) {
    // Relative to the window the pixel is at -1080 - (-1280) = 200 and 300 - 0 = 300.
    fake.pointer = {-1080, 300};
    fake.window_rect = {-1280, 0, -100, 1024};
    fake.screen = [](std::int32_t x, std::int32_t y) { return x == -1080 && y == 300 ? 255 : 0; };
    form.Timer_Main_Timer();
    EXPECT_EQ(form.Label_Color(0).Caption, std::string("#ff0000"));
}

TEST_F(TickTest, FirstReadablePixelIsPreparedAndShown) {
    // 4227327 is 0x4080FF with red in the lowest byte: red 255, green 128, blue 64. The
    // percentages drop the fraction, 128 / 255 being 50.2 and 64 / 255 being 25.1. The fourth row
    // stays empty as there is no name table.
    pointer_on(4227327);
    form.Timer_Main_Timer();
    const char* expected[] = {"#ff8040", "rgb(255,128,64)", "rgb(100%,50%,25%)", ""};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(form.Label_Color(i).Caption, std::string(expected[i]));
        EXPECT_EQ(form.Label_Color(i).BackColor, 4227327);
        EXPECT_EQ(form.Label_Color(i).ForeColor, 0);
    }
    EXPECT_EQ(form.Tag, std::string("4227327"));
}

// Black is the one colour whose value is 0, beside -1 for an unreadable pixel.
TEST_F(TickTest, BlackAfterAnotherColourIsPreparedAndShown) {
    pointer_on(4227327);
    form.Timer_Main_Timer();
    pointer_on(0);
    form.Timer_Main_Timer();
    EXPECT_EQ(form.Label_Color(0).Caption, std::string("#000000"));
    EXPECT_EQ(form.Label_Color(0).BackColor, 0);
    EXPECT_EQ(form.Tag, std::string("0"));
}

TEST_F(TickTest, SampleKeySkipsOnlyColoursWrittenInDigitsThatRowZeroAlreadyShows) {
    struct Case {
        forms::Color color;
        int header;
        bool prepared_again;
    };
    // The sample key puts blue first and uses capitals, while row zero puts red first in small
    // letters. The two can match only if the colour reads the same both ways and has no letter
    // digits: grey and black do, but white is prepared again because "#FFFFFF" differs from
    // "#ffffff".
    const Case cases[] = {
        {8421504, 1, false},                  // "#808080" both ways
        {0, 1, false},       {255, 1, true},  // sample key "#0000FF" never equals "#ff0000"
        {16777215, 1, true}, {8421504, 0, false},
        {255, 0, true},      {0x00563412, 1, true},  // blue first: "#563412" against "#123456"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        // A new platform and form for each case, so that row zero shows this case's colour and not
        // the one before.
        testing::FakePlatform local;
        Form_Zephalin f(local, Version{1, 0, 0});
        f.Check_Header.Value = c.header;
        local.screen = [&](std::int32_t, std::int32_t) { return c.color; };
        f.Timer_Main_Timer();
        // Only a tick that prepares also shows, and puts the prepared texts back.
        f.Label_Color(3).Caption = "not shown again";
        f.Timer_Main_Timer();
        EXPECT_EQ(f.Label_Color(3).Caption == "not shown again", !c.prepared_again);
    }
}

// Red is among the colours that are prepared again at each tick, as the table above shows, yet its
// name must not be looked up again: a still pointer would otherwise read the file at every tick.
// The name "red" has to survive those repeats.
TEST_F(TickTest, StillPointerReadsTheNameTableOnceAndKeepsShowingItsColour) {
    fake.directory().write("ColorName.ini", "[ColorName]\n#ff0000=red\n");
    pointer_on(255);
    form.Timer_Main_Timer();
    // Drops the first tick's lookup, so that the count below covers the three repeats alone.
    fake.forget_calls();
    for (int tick = 0; tick < 3; ++tick) form.Timer_Main_Timer();
    EXPECT_EQ(preparations(), 0);
    const char* expected[] = {"#ff0000", "rgb(255,0,0)", "rgb(100%,0%,0%)", "red"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(form.Label_Color(i).Caption, std::string(expected[i]));
}

TEST_F(TickTest, UnreadablePixelChangesNothingButKeysStillAct) {
    pointer_on(255);
    form.Timer_Main_Timer();
    pointer_on(-1);
    fake.keys_down[platform::VK_ESCAPE] = true;
    fake.forget_calls();
    form.Timer_Main_Timer();
    EXPECT_EQ(preparations(), 0);
    EXPECT_EQ(form.Tag, std::string("255"));
    EXPECT_EQ(form.Label_Color(0).Caption, std::string("#ff0000"));
    // Escape is handled although there was no pixel, and its pause comes exactly once.
    EXPECT_EQ(fake.sleeps, std::vector<std::uint32_t>{100});
}

TEST_F(TickTest, HoldFreezesTheRowsWhilePreparationFollowsThePointer) {
    pointer_on(255);
    form.Timer_Main_Timer();
    form.Label_Hold.raise_click();
    ASSERT_TRUE(held());
    pointer_on(forms::rgb(0, 0, 255));
    form.Timer_Main_Timer();
    EXPECT_EQ(form.Label_Color(0).Caption, std::string("#ff0000"));
    EXPECT_EQ(form.Label_Color(0).BackColor, 255);
    // The sampled colour and the prepared text move on to blue, while the caption and background
    // above stay red.
    EXPECT_EQ(form.Tag, std::to_string(forms::rgb(0, 0, 255)));
    EXPECT_EQ(form.Label_Color(0).Tag, std::string("#0000ff"));
}

TEST_F(TickTest, HoldButtonTogglesCopyButtonsAndRowWidths) {
    form.Label_Hold.raise_click();
    EXPECT_EQ(form.Label_Hold.BackColor, 33023);
    for (auto& copy : form.Label_Copy) EXPECT_TRUE(copy.Visible);
    // The rows are 480 narrower while the copy buttons are visible and get that width back on
    // release.
    for (auto& row : form.Label_Color) EXPECT_EQ(row.Width, 2115);
    form.Label_Hold.raise_click();
    EXPECT_EQ(form.Label_Hold.BackColor, forms::kWhite);
    for (auto& copy : form.Label_Copy) EXPECT_FALSE(copy.Visible);
    for (auto& row : form.Label_Color) EXPECT_EQ(row.Width, 2595);
    EXPECT_EQ(form.Label_Hold.Caption, std::string("Hold"));
}

// Alt is asked first, and when it is down Escape is not even queried, so both keys together act as
// Alt alone and capture nothing.
TEST_F(TickTest, HotKeysAltWinsOverEscAndOnlyTheyPause) {
    struct Case {
        bool alt, esc;
        std::vector<std::string> key_calls;
        bool captured;
    };
    const Case cases[] = {
        {false, false, {"GetKeyState(18)", "GetKeyState(27)"}, false},
        {true, false, {"GetKeyState(18)", "Sleep(100)"}, false},
        {false, true, {"GetKeyState(18)", "GetKeyState(27)", "Sleep(100)"}, true},
        {true, true, {"GetKeyState(18)", "Sleep(100)"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.alt) + std::to_string(c.esc));
        testing::FakePlatform local;
        Form_Zephalin f(local, Version{1, 0, 0});
        local.keys_down[platform::VK_MENU] = c.alt;
        local.keys_down[platform::VK_ESCAPE] = c.esc;
        f.Check_Hot_Keys();
        std::vector<std::string> key_calls;
        // The actions behind the keys may call the platform as well; the order of key queries and
        // pauses is all that counts here.
        for (const std::string& call : local.calls) {
            if (call.starts_with("GetKeyState") || call.starts_with("Sleep"))
                key_calls.push_back(call);
        }
        EXPECT_EQ(key_calls, c.key_calls);
        EXPECT_EQ(!f.Image_Capture.Picture.get().empty(), c.captured);
    }
}

TEST_F(TickTest, AltWithAFullPaletteStillPauses) {
    // An empty caption marks a swatch as taken, so Alt finds no free one for its colour. The pause
    // must not depend on having added something.
    for (auto& swatch : form.Label_Palette) swatch.Caption = std::string();
    pointer_on(255);
    fake.keys_down[platform::VK_MENU] = true;
    form.Timer_Main_Timer();
    EXPECT_EQ(fake.sleeps, std::vector<std::uint32_t>{100});
}

TEST_F(TickTest, CopyPutsExactlyTheShownRowOnTheClipboard) {
    pointer_on(255);
    form.Timer_Main_Timer();
    form.Label_Hold.raise_click();
    pointer_on(forms::rgb(0, 0, 255));
    form.Timer_Main_Timer();  // prepared behind the held display, never copied
    // The cast is to a reference, so a clipboard of another type throws here instead of giving a
    // null pointer.
    auto& clipboard = dynamic_cast<forms::MemoryClipboard&>(form.clipboard());
    clipboard.SetText("something else");
    const char* expected[] = {"#ff0000", "rgb(255,0,0)", "rgb(100%,0%,0%)", ""};
    // Index ties each button to its row. The last row is empty, and copying it has to replace the
    // text left by the button before.
    for (auto& copy : form.Label_Copy) {
        copy.raise_click();
        EXPECT_EQ(clipboard.text(), expected[copy.Index]);
    }
}

TEST_F(TickTest, SwitchRewritesTheShownColourEvenWhileHeld) {
    pointer_on(255);
    form.Timer_Main_Timer();
    form.Label_Hold.raise_click();
    pointer_on(forms::rgb(0, 0, 255));
    form.Timer_Main_Timer();
    // Turning the header off strips "#" and "rgb()" from the texts. They must be rebuilt from the
    // shown red, not from the blue prepared since, and the hold must remain.
    form.Check_Header.user_set(0);
    EXPECT_EQ(form.Label_Color(0).Caption, std::string("ff0000"));
    EXPECT_EQ(form.Label_Color(1).Caption, std::string("255,0,0"));
    EXPECT_EQ(form.Label_Color(2).Caption, std::string("100%,0%,0%"));
    EXPECT_TRUE(held());
    for (auto& copy : form.Label_Copy) EXPECT_TRUE(copy.Visible);
}

// No tick has run, so there is no sampled colour to rewrite; white stands in and is stored in Tag
// as if it had been sampled.
TEST_F(TickTest, SwitchBeforeAnyColourShowsWhite) {
    form.Check_Header.user_set(0);
    EXPECT_EQ(form.Label_Color(0).Caption, std::string("ffffff"));
    EXPECT_EQ(form.Tag, std::string("16777215"));
}

// A screen that shows nothing under the pointer: the rows go back to their start, and Alt has
// no colour to add; a held colour stays on show.
TEST_F(TickTest, ClearingTheColourEmptiesTheRowsUnlessHeld) {
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "held" : "not held");
        Form_Zephalin fresh{fake, Version{1, 0, 0}};
        pointer_on(255);
        fresh.Timer_Main_Timer();
        if (hold) fresh.Label_Hold.raise_click();
        // Copied before the clearing, as the held run compares against it afterwards.
        const std::string shown = fresh.Label_Color(1).Caption;
        const forms::Color text = fresh.Label_Color(1).ForeColor;
        fresh.Clear_Color();
        // The prepared texts go in both runs; the hold protects just what is on show.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(fresh.Label_Color(i).Tag, std::string());
        EXPECT_EQ(fresh.Label_Color(1).Caption, hold ? shown : std::string());
        EXPECT_EQ(fresh.Label_Color(3).BackColor, hold ? 255 : forms::kWhite);
        EXPECT_EQ(fresh.Label_Color(2).ForeColor, hold ? text : forms::kSystemWindowText);
        EXPECT_EQ(fresh.Tag, std::string());
        // An unreadable pixel keeps this tick from sampling a new colour, so Alt meets the cleared
        // state.
        pointer_on(platform::CLR_INVALID);
        fake.keys_down[platform::VK_MENU] = true;
        fresh.Timer_Main_Timer();
        // Both runs share the platform. Were Alt still down, the second run's first tick would add
        // red to the palette and spoil the last check.
        fake.keys_down[platform::VK_MENU] = false;
        // "x" is the caption of a swatch that holds no colour.
        EXPECT_EQ(fresh.Label_Palette(0).Caption, std::string("x"));
    }
}

}  // namespace
}  // namespace zephalin
