// Alt and Esc as a user presses them: a quick tap between two ticks still acts, once; a key
// held down acts on every tick while it is held and not after it is let go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"
#include "tests/e2e/swatch_looks.h"
#include "tests/support/case_name.h"
#include "tests/support/text.h"

namespace zephalin::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;

class KeysTest : public DesktopTest {
  protected:
    // The key is down for this long: shorter than a tick, so that most taps fall between two.
    void tap(unsigned long keysym, std::chrono::milliseconds down_for) {
        desktop->press_key(keysym);
        std::this_thread::sleep_for(down_for);
        desktop->release_key(keysym);
    }

    std::vector<std::string> palette_once_settled(const std::vector<std::string>& expected) {
        std::vector<std::string> seen;
        eventually([&] {
            seen = palette_look(program->screenshot());
            return seen == expected;
        });
        return seen;
    }

    // The program runs beside the colours with the focus, and Alt is held over the first of
    // them until its swatch shows it; expected is then what the palette shows.
    void hold_alt_over_the_first(const std::vector<Rgb>& colors, std::vector<Point>& centres,
                                 std::vector<std::string>& expected) {
        ASSERT_NO_FATAL_FAILURE(launch());
        centres = show_colors_beside(colors);
        ASSERT_TRUE(desktop->activate(window)) << "the program's window never got the focus";

        desktop->move_pointer(centres[0]);
        desktop->press_key(kAltL);
        expected.assign(kSlots, "x");
        expected[0] = hex(colors[0]);
        EXPECT_THAT(palette_once_settled(expected), ElementsAreArray(expected)) << "Alt held";
    }

    Rgb zoom_centre_once_settled(Rgb expected) {
        const Point centre = px(layout::Image_Capture).center();
        Rgb seen;
        eventually([&] {
            seen = program->screenshot().at(centre);
            return seen == expected;
        });
        return seen;
    }
};

TEST_F(KeysTest, AltTapsOfTenThirtyAndSixtyMillisecondsEachAddTheColourUnderThePointer) {
    const std::vector<Rgb> colors{{200, 30, 40}, {20, 170, 60}, {40, 60, 220}};
    const std::chrono::milliseconds taps[] = {10ms, 30ms, 60ms};
    ASSERT_NO_FATAL_FAILURE(launch());
    const std::vector<Point> centres = show_colors_beside(colors);
    ASSERT_TRUE(desktop->activate(window)) << "the program's window never got the focus";

    std::vector<std::string> expected(kSlots, "x");
    for (std::size_t i = 0; i < colors.size(); ++i) {
        desktop->move_pointer(centres[i]);
        // The sample must be this colour before the tap, or the tap adds the one before.
        ASSERT_TRUE(eventually([&] {
            return program->screenshot().at(px(layout::Label_Color(0)).origin() + Point{2, 3}) ==
                   colors[i];
        })) << "the rows never showed "
            << colors[i];
        tap(kAltL, taps[i]);
        expected[i] = hex(colors[i]);
        EXPECT_THAT(palette_once_settled(expected), ElementsAreArray(expected))
            << "after a tap of " << taps[i].count() << " ms over " << colors[i];
    }
}

TEST_F(KeysTest, EscTapOfTenMillisecondsCapturesTheScreenAroundThePointer) {
    constexpr Rgb kTeal{0, 128, 128};
    ASSERT_NO_FATAL_FAILURE(launch());
    const std::vector<Point> centres = show_colors_beside({kTeal});
    ASSERT_TRUE(desktop->activate(window)) << "the program's window never got the focus";
    desktop->move_pointer(centres[0]);

    tap(kEscape, 10ms);
    EXPECT_EQ(zoom_centre_once_settled(kTeal), kTeal);
}

TEST_F(KeysTest, HeldAltActsOnEveryTickWhileHeldAndNotAfterTheRelease) {
    const std::vector<Rgb> colors{{200, 30, 40}, {20, 170, 60}, {40, 60, 220}};
    std::vector<Point> centres;
    std::vector<std::string> expected;
    ASSERT_NO_FATAL_FAILURE(hold_alt_over_the_first(colors, centres, expected));
    desktop->move_pointer(centres[1]);
    expected[1] = hex(colors[1]);
    EXPECT_THAT(palette_once_settled(expected), ElementsAreArray(expected))
        << "Alt still held over the second colour";
    desktop->release_key(kAltL);
    // Esc acts only while Alt is up: a capture of the second colour, already in the palette,
    // shows that the program has seen the release.
    tap(kEscape, 10ms);
    ASSERT_EQ(zoom_centre_once_settled(colors[1]), colors[1]);

    // Once a later Esc has captured the third colour, any Alt action left over from the hold
    // would have added it too.
    desktop->move_pointer(centres[2]);
    tap(kEscape, 10ms);
    ASSERT_EQ(zoom_centre_once_settled(colors[2]), colors[2]);
    EXPECT_THAT(palette_look(program->screenshot()), ElementsAreArray(expected));
}

// Alt and Space open the window's menu where the system has one, and the system's loop for the
// menu takes the keys let go while it is open: Alt must read as up from its release on. The
// chord takes back the colour that Alt added.
TEST_F(KeysTest, AltLetGoWhileTheWindowMenuIsOpenActsNoMore) {
    const std::vector<Rgb> colors{{200, 30, 40}, {20, 170, 60}};
    std::vector<Point> centres;
    std::vector<std::string> expected;
    ASSERT_NO_FATAL_FAILURE(hold_alt_over_the_first(colors, centres, expected));
    tap(kSpace, 10ms);
    desktop->release_key(kAltL);
    expected.assign(kSlots, kEmpty);

    // The tick that shows the second colour would add it too, were Alt still read as down.
    desktop->move_pointer(centres[1]);
    // Looked at by its right end, which the menu leaves uncovered.
    const Rect row = px(layout::Label_Color(0));
    ASSERT_TRUE(eventually([&] {
        return program->screenshot().at(row.origin() + Point{row.width - 3, 3}) == colors[1];
    })) << "the rows never showed "
        << colors[1];
    // The first Esc closes the menu and the second leaves the menu mode; Esc acts only while
    // Alt reads as up.
    for (int i = 0; i < 3; ++i) tap(kEscape, 10ms);
    ASSERT_EQ(zoom_centre_once_settled(colors[1]), colors[1]);
    EXPECT_THAT(palette_look(program->screenshot()), ElementsAreArray(expected));
}

// A window manager grabs the keyboard for its Alt+Tab or its window menu, and the keys let go
// under the grab, Alt's too, reach it instead of the program: Alt must read as up from the
// grab on. Alt was held for the window manager's key: the chord takes back the colour it added.
// The grab here is as short as a quick Alt+Tab back to the program, over before the window
// counts as inactive.
TEST_F(KeysTest, AltLetGoUnderAnotherClientsKeyboardGrabActsNoMore) {
    if (program->is_wine())
        GTEST_SKIP() << "another X client's keyboard grab has no like on Windows; under Wine the "
                        "Windows product reads Alt let go under it as still down";
    const std::vector<Rgb> colors{{200, 30, 40}, {20, 170, 60}};
    std::vector<Point> centres;
    std::vector<std::string> expected;
    ASSERT_NO_FATAL_FAILURE(hold_alt_over_the_first(colors, centres, expected));
    ASSERT_TRUE(desktop->grab_keyboard()) << "the server refused the keyboard grab";
    desktop->release_key(kAltL);
    desktop->ungrab_keyboard();
    expected.assign(kSlots, kEmpty);

    // The tick that shows the second colour would add it too, were Alt still read as down.
    desktop->move_pointer(centres[1]);
    ASSERT_TRUE(eventually([&] {
        return program->screenshot().at(px(layout::Label_Color(0)).origin() + Point{2, 3}) ==
               colors[1];
    })) << "the rows never showed "
        << colors[1];
    // Esc acts only while Alt reads as up.
    tap(kEscape, 10ms);
    ASSERT_EQ(zoom_centre_once_settled(colors[1]), colors[1]);
    EXPECT_THAT(palette_look(program->screenshot()), ElementsAreArray(expected));
}

struct ChordKey {
    const char* name;
    unsigned long keysym;
};

void PrintTo(const ChordKey& key, std::ostream* out) {
    *out << key.name;
}

class AltChordTest : public KeysTest, public ::testing::WithParamInterface<ChordKey> {};

// Alt held until its colour is in a swatch, then another key: the chord was meant for something
// else (a switch of windows, a close, a move in the name field), and the swatches are as they
// were before Alt went down, on screen and in the working palette's file. Windows closes the
// window on Alt+F4; the tests' window manager binds no keys, so on X11 F4 is one more key.
TEST_P(AltChordTest, AltHeldThenAnotherKeyLeavesTheSwatchesAsBeforeIt) {
    const std::vector<Rgb> colors{{200, 30, 40}, {20, 170, 60}};
    std::vector<Point> centres;
    std::vector<std::string> expected;
    ASSERT_NO_FATAL_FAILURE(hold_alt_over_the_first(colors, centres, expected));
    const bool closes = GetParam().keysym == kF4 && program->is_wine();
    tap(GetParam().keysym, 10ms);
    if (!closes) {
        // Still held over another colour, Alt adds no more.
        desktop->move_pointer(centres[1]);
        const Point paper = px(layout::Label_Color(0)).origin() + Point{2, 3};
        ASSERT_TRUE(eventually([&] { return program->screenshot().at(paper) == colors[1]; }))
            << "the rows never showed " << colors[1];
    }
    desktop->release_key(kAltL);

    expected.assign(kSlots, kEmpty);
    if (!closes) {
        EXPECT_THAT(palette_once_settled(expected), ElementsAreArray(expected));
        ASSERT_TRUE(program->close_via_wm()) << program->describe();
    }
    ASSERT_TRUE(program->wait_for_exit()) << "still running; " << program->describe();
    const std::vector<std::string> written =
        testing::lines_of(program->read_file("ColorPalette.ini").value_or(""));
    ASSERT_EQ(written.size(), 1u + kSlots);
    for (int slot = 0; slot < kSlots; ++slot)
        EXPECT_EQ(written[1u + static_cast<std::size_t>(slot)],
                  "Palette" + std::to_string(slot) + "=x");
}

INSTANTIATE_TEST_SUITE_P(Keys, AltChordTest,
                         ::testing::Values(ChordKey{"Right", kRight}, ChordKey{"Tab", kTab},
                                           ChordKey{"F4", kF4}),
                         testing::case_name<ChordKey>);

}  // namespace
}  // namespace zephalin::e2e
