// Alt and Esc as a user presses them: a quick tap between two ticks still acts, once; a key
// held down acts on every tick while it is held and not after it is let go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"

namespace zephalin::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;

constexpr int kSlots = 32;
constexpr Rgb kWhite{255, 255, 255};

std::string hex(Rgb c) {
    std::ostringstream text;
    text << c;
    return text.str();
}

std::string swatch_look(const Image& shot, int slot) {
    const Rect inside = px(layout::Label_Palette(slot)).inset(2);
    const Rgb first = shot.at(inside.origin());
    for (int y = inside.y; y < inside.y + inside.height; ++y)
        for (int x = inside.x; x < inside.x + inside.width; ++x)
            if (shot.at({x, y}) != first) return first == kWhite ? "x" : "mixed";
    return hex(first);
}

std::vector<std::string> palette_look(const Image& shot) {
    std::vector<std::string> looks;
    looks.reserve(kSlots);
    for (int slot = 0; slot < kSlots; ++slot) looks.push_back(swatch_look(shot, slot));
    return looks;
}

class KeysTest : public DesktopTest {
  protected:
    void TearDown() override {
        fixtures_.clear();
        DesktopTest::TearDown();
    }

    // Colour windows to the right of the program; their centres.
    std::vector<Point> show_colors_beside(const std::vector<Rgb>& colors) {
        const Rect inner = program->inner_rect();
        std::vector<Point> centres;
        for (std::size_t i = 0; i < colors.size(); ++i) {
            const Rect area{inner.x + inner.width + 60 + 120 * static_cast<int>(i), inner.y + 100,
                            100, 100};
            fixtures_.push_back(desktop->show_color_window(area, colors[i]));
            centres.push_back(area.center());
        }
        return centres;
    }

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

    Rgb zoom_centre_once_settled(Rgb expected) {
        const Point centre = px(layout::Image_Capture).center();
        Rgb seen;
        eventually([&] {
            seen = program->screenshot().at(centre);
            return seen == expected;
        });
        return seen;
    }

    std::vector<std::unique_ptr<FixtureWindow>> fixtures_;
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
    ASSERT_NO_FATAL_FAILURE(launch());
    const std::vector<Point> centres = show_colors_beside(colors);
    ASSERT_TRUE(desktop->activate(window)) << "the program's window never got the focus";

    desktop->move_pointer(centres[0]);
    desktop->press_key(kAltL);
    std::vector<std::string> expected(kSlots, "x");
    expected[0] = hex(colors[0]);
    EXPECT_THAT(palette_once_settled(expected), ElementsAreArray(expected)) << "Alt held";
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

}  // namespace
}  // namespace zephalin::e2e
