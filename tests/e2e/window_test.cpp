// The window as a user and a window manager see it: one fixed-size window above the others,
// its coloured strips, and how the program ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"
#include "tests/support/text.h"

namespace zephalin::e2e {
namespace {

using testing::lines_of;

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

using WindowTest = DesktopTest;

// ElementsAre matches the whole list, so a second managed window fails the test as well as a
// missing one. A fatal failure inside launch() would end just that function, hence the wrapper
// that stops the test too.
TEST_F(WindowTest, OpensExactlyOneTopLevelWindowCarryingTheVersionCaption) {
    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_THAT(desktop->client_list(), ElementsAre(window)) << program->describe();
    EXPECT_EQ(desktop->net_wm_name(window), Program::kTitle);
    EXPECT_EQ(desktop->wm_name(window), Program::kTitle);
}

// 182 x 526 pixels at 96 dpi, 273 x 789 at 144.
using WindowAtEachDpiTest = AtEachDpi<WindowTest>;

TEST_P(WindowAtEachDpiTest, InnerAreaIsTheLayoutsSizeAndCannotBeResized) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const Size expected = layout::inner_size();
    // The size is polled because the window manager may still be placing the window when launch()
    // returns.
    EXPECT_TRUE(eventually([&] { return program->inner_rect().size() == expected; }))
        << "inner area " << program->inner_rect().size() << ", not " << expected;
    // Equal minimum and maximum sizes are how an X client declares that it cannot be resized.
    SizeHints hints = desktop->size_hints(window);
    EXPECT_EQ(hints.min, expected);
    EXPECT_EQ(hints.max, expected);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, WindowAtEachDpiTest, ::testing::ValuesIn(kTestedDpis),
                         dpi_name);

TEST_F(WindowTest, WindowManagerOffersMoveAndCloseButNeitherResizeNorMaximise) {
    const struct {
        const char* action;
        bool offered;
    } cases[] = {
        {"_NET_WM_ACTION_MOVE", true},           {"_NET_WM_ACTION_CLOSE", true},
        {"_NET_WM_ACTION_RESIZE", false},        {"_NET_WM_ACTION_MAXIMIZE_HORZ", false},
        {"_NET_WM_ACTION_MAXIMIZE_VERT", false},
    };
    ASSERT_NO_FATAL_FAILURE(launch());
    // Waiting for a non-empty list gives the negative rows their meaning: an empty list would
    // satisfy every "not offered" check.
    ASSERT_TRUE(eventually([&] { return !desktop->allowed_actions(window).empty(); }))
        << "the window manager never listed the window's allowed actions";
    std::vector<std::string> allowed = desktop->allowed_actions(window);
    for (const auto& c : cases) {
        if (c.offered)
            EXPECT_THAT(allowed, Contains(c.action));
        else
            EXPECT_THAT(allowed, Not(Contains(c.action)));
    }
}

// openbox offers minimising whatever a window asks, so the buttons are read from the request.
TEST_F(WindowTest, AsksForATitleBarWithoutMinimiseAndMaximiseButtons) {
    ASSERT_NO_FATAL_FAILURE(launch());
    std::optional<MotifHints> hints = desktop->motif_hints(window);
    // The assertion stops the test here, as the lines below dereference the optional.
    ASSERT_TRUE(hints) << "the window sets no _MOTIF_WM_HINTS";
    EXPECT_TRUE(hints->decorated_with(MotifHints::kDecorTitle));
    EXPECT_FALSE(hints->decorated_with(MotifHints::kDecorMinimize));
    EXPECT_FALSE(hints->decorated_with(MotifHints::kDecorMaximize));
}

// Two kinds of evidence are needed: the order the window manager reports and the pixel that really
// shows on the screen. The reference colour is taken before the covering window exists.
TEST_F(WindowTest, StaysAboveAnOrdinaryWindowActivatedAfterIt) {
    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_TRUE(eventually([&] {
        return std::ranges::count(desktop->net_wm_state(window), "_NET_WM_STATE_ABOVE") == 1;
    })) << "_NET_WM_STATE is "
        << ::testing::PrintToString(desktop->net_wm_state(window));

    // A static spot of the program's own: the colour header, away from its caption.
    const Point probe = px(layout::Label_Color_Label).origin() + Point{2, 3};
    const Rgb program_shows = program->screenshot().at(probe);
    const Rgb cover_color{0x20, 0x40, 0xa0};
    // If both colours were equal, the last check could not tell which window is on top.
    ASSERT_NE(program_shows, cover_color);

    // Big enough to lie over the whole window whatever its own decorations.
    const Rect inner = program->inner_rect();
    const Size screen = desktop->screen_size();
    const int margin = 60;
    // Each edge is clamped to the screen, and the width is measured from the clamped left edge.
    // With inner.x 20, width 182 and a wide enough screen, left is max(0, -40) = 0 and the right
    // edge 262, so the cover is 262 wide, not 302.
    const int left = std::max(0, inner.x - margin);
    const int top = std::max(0, inner.y - margin);
    const Rect cover_area{left, top, std::min(screen.width, inner.x + inner.width + margin) - left,
                          std::min(screen.height, inner.y + inner.height + margin) - top};
    auto cover = desktop->show_color_window(cover_area, cover_color, WindowKind::managed);
    // Activation is the moment at which an ordinary window would normally come to the front;
    // without it the test would prove little.
    ASSERT_TRUE(desktop->activate(cover->window())) << "the ordinary window never got the focus";
    const Point probe_on_root = program->to_root(probe);
    // The window manager may place the cover elsewhere than asked, so its actual area is checked;
    // a cover beside the probe would let the pixel check pass for nothing.
    ASSERT_TRUE(desktop->inner_rect(cover->window())->contains(probe_on_root))
        << "the ordinary window " << *desktop->inner_rect(cover->window()) << " does not lie over "
        << probe_on_root;

    EXPECT_TRUE(eventually([&] {
        std::vector<Window> order = desktop->stacking_order();
        auto program_at = std::ranges::find(order, window);
        auto cover_at = std::ranges::find(order, cover->window());
        // A later position is a higher one. Both windows must be found first, since a missing
        // program window would give end(), which compares greater than the cover's position.
        return program_at != order.end() && cover_at != order.end() && program_at > cover_at;
    })) << "the program's window is not above the ordinary window in _NET_CLIENT_LIST_STACKING";
    // Polled as well, because the screen may be repainted some time after the stacking list
    // changes.
    EXPECT_TRUE(eventually([&] { return desktop->pixel_at(probe_on_root) == program_shows; }))
        << "at " << probe_on_root << " the screen shows " << desktop->pixel_at(probe_on_root)
        << ", the program showed " << program_shows;
}

TEST_F(WindowTest, HeaderStripsTogglesAndCreditStripShowTheirColours) {
    const struct {
        const char* name;
        Twips place;
        std::uint32_t color_value;
    } strips[] = {
        {"Label_Color_Label", layout::Label_Color_Label, 0x00C0C0FF},
        {"Label_Color_ONOFF", layout::Label_Color_ONOFF, 0x008080FF},
        {"Label_Pallette_Label", layout::Label_Pallette_Label, 0x00C0FFC0},
        {"Label_Pallette_ONOFF", layout::Label_Pallette_ONOFF, 0x0080FF80},
        {"Label_Image_Label", layout::Label_Image_Label, 0x00FFC0C0},
        {"Label_Image_ONOFF", layout::Label_Image_ONOFF, 0x00FF8080},
        {"Label_Velnor", layout::Label_Velnor, 0x00000000},
    };
    // Inside the one-pixel border, clear of the centred caption.
    auto probe_of = [](Twips place) { return px(place).origin() + Point{2, 3}; };
    ASSERT_NO_FATAL_FAILURE(launch());
    Image shot;
    // The result is dropped on purpose: the wait ends when all strips match or patience runs out,
    // and shot keeps the last screenshot. The loop below then judges each strip on that one image
    // and names those that differ.
    eventually([&] {
        shot = program->screenshot();
        return std::ranges::all_of(strips, [&](const auto& strip) {
            return shot.at(probe_of(strip.place)) == Rgb::from_color_value(strip.color_value);
        });
    });
    for (const auto& strip : strips)
        EXPECT_EQ(shot.at(probe_of(strip.place)), Rgb::from_color_value(strip.color_value))
            << strip.name << " at " << probe_of(strip.place);
}

enum class CloseBy { wm_delete_window, sigterm };

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in its
// messages.
void PrintTo(CloseBy close_by, std::ostream* out) {
    *out << (close_by == CloseBy::wm_delete_window ? "WM_DELETE_WINDOW" : "SIGTERM");
}

// WithParamInterface adds the parameter to a fixture that already has a base of its own.
class ClosingTest : public DesktopTest, public ::testing::WithParamInterface<CloseBy> {};

// Either way the window closes as usual: its working palette, all empty here, is written.
TEST_P(ClosingTest, WritesTheWorkingPaletteAndEndsWithExitStatusZero) {
    // The skip comes before launch(), so no program is started for a case that cannot apply.
    if (GetParam() == CloseBy::sigterm && program->is_wine())
        GTEST_SKIP() << "SIGTERM does not exist for a Windows program: Wine ends it outright";
    ASSERT_NO_FATAL_FAILURE(launch());
    if (GetParam() == CloseBy::wm_delete_window)
        ASSERT_TRUE(program->close_via_wm()) << "the window does not take WM_DELETE_WINDOW";
    else
        program->signal(SIGTERM);
    std::optional<ExitStatus> status = program->wait_for_exit();
    ASSERT_TRUE(status) << "still running; " << program->describe();
    // A process killed by SIGTERM's default action has no exit code, so status 0 in that case
    // shows that the program caught the signal and ended by itself.
    EXPECT_EQ(*status, ExitStatus::exited_with(0)) << program->describe();

    // The file must hold exactly 33 lines in this order: the section header, then Palette0=x to
    // Palette31=x. It is read after the exit, when nothing more can be written to it.
    std::vector<std::string> expected{"[ColorPalette]"};
    for (int slot = 0; slot < 32; ++slot)
        expected.push_back("Palette" + std::to_string(slot) + "=x");
    std::optional<std::string> written = program->read_file("ColorPalette.ini");
    ASSERT_TRUE(written) << "no ColorPalette.ini in " << program->dir().string();
    EXPECT_EQ(lines_of(*written), expected);
}

// Test names may hold just letters, digits and underscores, so these differ from the texts PrintTo
// gives.
std::string name_of(const ::testing::TestParamInfo<CloseBy>& close_by) {
    return close_by.param == CloseBy::wm_delete_window ? "WmDeleteWindow" : "Sigterm";
}

INSTANTIATE_TEST_SUITE_P(Closing, ClosingTest,
                         ::testing::Values(CloseBy::wm_delete_window, CloseBy::sigterm), name_of);

// Built on the plain GoogleTest fixture, with a directory and program of its own, because the
// program here is started against a display name that is not in use.
class WithoutDisplayTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (HasFailure()) report_failure(temp, &program);
    }
    // Must stay declared before program, which is built from its paths; members are destroyed in
    // reverse order, so the program goes first and the directory after it.
    TempDir temp{"zephalin-e2e"};
    Program program{temp.file("program"), temp.path()};
};

TEST_F(WithoutDisplayTest, SaysSoOnOneLineOfStderrAndExitsWithStatusOne) {
    if (program.is_wine())
        GTEST_SKIP() << "Under Wine, without an X display it is Wine that fails, in its own words";
    program.start(unused_display_name());
    // A program that hangs instead of giving up leaves the status empty once this time is over.
    std::optional<ExitStatus> status = program.wait_for_exit(kStartPatience);
    ASSERT_TRUE(status) << "still running; " << program.describe();
    EXPECT_EQ(*status, ExitStatus::exited_with(1));
    std::vector<std::string> lines = lines_of(program.stderr_text());
    // An assertion, because front() on an empty vector is undefined.
    ASSERT_EQ(lines.size(), 1u) << program.describe();
    std::string line = lines.front();
    // Lowercasing lets "Display" and "DISPLAY" match too. The parameter is unsigned char because
    // tolower is undefined for negative values other than EOF, which bytes above 127 could become.
    std::ranges::transform(line, line.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(line.find("display"), std::string::npos) << lines.front();
}

}  // namespace
}  // namespace zephalin::e2e
