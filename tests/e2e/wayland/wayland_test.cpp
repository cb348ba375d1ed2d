// The real program on a headless GNOME session: its window through Xwayland, the screen through
// the desktop portal's screen cast, the pointer and keys through the compositor.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"
#include "tests/e2e/palette_list.h"
#include "tests/e2e/wayland/gnome_desktop.h"
#include "tests/e2e/wayland/xwayland.h"

namespace zephalin::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTokenFile = "ScreenCast.token";
constexpr Rgb kBackground{0x12, 0x34, 0x56};
constexpr Rgb kWhite{0xff, 0xff, 0xff};
constexpr Rgb kBlack{0x00, 0x00, 0x00};
constexpr Rgb kHoldOn{0xff, 0x80, 0x00};
constexpr Rgb kRed{0xff, 0x00, 0x00};
constexpr Point kMonitorFromShare{-206, 154};
constexpr Point kCancelFromShare{-422, 0};
constexpr Rgb kColorCaption{0xff, 0xc0, 0xc0};
constexpr Rgb kImageCaption{0xc0, 0xc0, 0xff};

// The dialog's Share button while no monitor is chosen: a pale blue, a shade lighter or darker
// as the dialog has the focus or not.
bool unchosen_share(Rgb c) {
    return c.r >= 130 && c.r <= 165 && c.g >= 175 && c.g <= 195 && c.b >= 220;
}

// Share once a monitor is chosen: the desktop's accent blue.
bool chosen_share(Rgb c) {
    return c.r < 100 && c.g >= 110 && c.g <= 150 && c.b >= 200;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A point inside a control, clear of its caption's letters and its border.
Point paper_of(Rect control) {
    return {control.x + 3, control.y + 3};
}

class WaylandTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        gnome = new GnomeDesktop();
        // A still screen sends no frame: a window shown and gone makes the first ones.
        TempDir work("zephalin-wayland");
        {
            ChildProcess window({std::getenv("ZEPHALIN_E2E_COLOURS"), hex(kBackground)},
                                Environment{{"QT_QPA_PLATFORM=wayland"}, {"DISPLAY"}},
                                work.file("colours.out"), work.file("colours.err"));
            ASSERT_TRUE(gnome->shows({0, 0, kMonitorSize.width, 8}, kBackground, kStartPatience))
                << "the compositor's stream shows no window";
        }
        x_display = open_x_display();
        ASSERT_NE(x_display, nullptr) << "no Xwayland display";
        xwayland = new Desktop(x_display);
    }
    static void TearDownTestSuite() {
        delete xwayland;
        close_x_display(x_display);
        delete gnome;
    }

    void SetUp() override {
        temp = std::make_unique<TempDir>("zephalin-wayland");
        dir = work() / "program";
        fs::create_directories(dir);
        const fs::path built = std::getenv("ZEPHALIN_E2E_PROGRAM");
        fs::copy_file(built, dir / "zephalin");
        fs::copy_file(built.parent_path() / "ColorName.ini", dir / "ColorName.ini");
    }

    void TearDown() override {
        if (HasFailure()) {
            temp->keep();
            gnome->screenshot().save_ppm(work() / "screen.ppm");
            std::cerr << "kept " << temp->path() << "; the program said:\n" << stderr_text();
        }
        stop_program();
        colours.reset();
    }

    // The portal's GNOME backend does not always come back whole from a client that ended with
    // its dialog open; the dialog tests start with a portal the bus starts afresh.
    static void restart_portal() {
        for (const char* name :
             {"org.freedesktop.impl.portal.desktop.gnome", "org.freedesktop.portal.Desktop"}) {
            const std::optional<pid_t> owner = bus_owner(name);
            if (!owner) continue;
            ::kill(*owner, SIGTERM);
            ASSERT_TRUE(eventually([&] { return !bus_owner(name); })) << name << " stays";
        }
    }

    static void renew_desktop() {
        delete gnome;
        gnome = nullptr;
        gnome = new GnomeDesktop();
    }

    void trust_screen_cast() { std::ofstream(dir / kTokenFile) << grant_screen_cast() << "\n"; }

    // The full-screen Wayland window of known colours.
    void show_colours(const std::vector<std::string>& patches) {
        std::vector<std::string> argv{std::getenv("ZEPHALIN_E2E_COLOURS"), hex(kBackground)};
        argv.insert(argv.end(), patches.begin(), patches.end());
        colours = std::make_unique<ChildProcess>(
            argv, Environment{{"QT_QPA_PLATFORM=wayland"}, {"DISPLAY"}}, work() / "colours.out",
            work() / "colours.err");
    }

    void launch(const Environment& environment = {}) {
        program = std::make_unique<ChildProcess>(
            std::vector<std::string>{(dir / "zephalin").string()}, environment,
            work() / "program.out", work() / "program.err");
        // The window may be placed again after it shows: its place is known once the desktop
        // shows the window's own caption colour there.
        ASSERT_TRUE(eventually(
            [&] {
                for (Window candidate : xwayland->client_list())
                    if (xwayland->title(candidate) == Program::kTitle &&
                        xwayland->viewable(candidate)) {
                        window = candidate;
                        const std::optional<Rect> found = xwayland->inner_rect(candidate);
                        if (!found) return false;
                        inner = *found;
                        return gnome->pixel_at(on_window(layout::Label_Color_Label)) ==
                                   kColorCaption &&
                               gnome->pixel_at(on_window(layout::Label_Image_Label)) ==
                                   kImageCaption;
                    }
                return false;
            },
            kStartPatience))
            << "no window at " << inner << "; the program said:\n"
            << stderr_text();
    }

    void stop_program() {
        if (program) program->stop();
        program.reset();
    }

    fs::path work() const { return temp->path(); }

    std::string stderr_text() const { return read_text(work() / "program.err"); }

    Point on_window(Twips place) const { return inner.origin() + paper_of(px(place)); }
    Point centre_on_window(Twips place) const { return inner.origin() + px(place).center(); }

    Rgb rows_colour() { return gnome->pixel_at(on_window(layout::Label_Color(1))); }

    // Alt over `at` fills the next swatch; a click on it holds the rows on that colour. The
    // pointer first rests on the black label that focusing clicks, so that rows showing the
    // colour afterwards have seen the pointer at `at`.
    void take_and_hold(Point at, int slot, Rgb expected) {
        ASSERT_NO_FATAL_FAILURE(focus());
        ASSERT_TRUE(eventually([&] { return rows_colour() == kBlack; }))
            << "on the black label the rows show " << rows_colour();
        gnome->move_pointer(at);
        ASSERT_TRUE(eventually([&] { return rows_colour() == expected; }))
            << "over " << at << " the rows show " << rows_colour() << ", not " << expected;
        const Point swatch = on_window(layout::Label_Palette(slot));
        ASSERT_NO_FATAL_FAILURE(
            tap_until(kAltL, [&] { return gnome->pixel_at(swatch) == expected; }))
            << "swatch " << slot << " shows " << gnome->pixel_at(swatch);
        gnome->click(centre_on_window(layout::Label_Palette(slot)));
        ASSERT_TRUE(eventually([&] {
            return gnome->pixel_at(on_window(layout::Label_Hold)) == kHoldOn;
        })) << "Hold did not turn on";
        EXPECT_TRUE(eventually([&] { return rows_colour() == expected; }));
    }

    // The window's X focus comes before the compositor sends it keys: a key pressed in between
    // is lost, so it is pressed again until what it does shows. Each press gets the time a
    // loaded machine needs, so that a press that did land is not taken for a lost one.
    void tap_until(unsigned long keysym, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            gnome->press_key(keysym);
            const bool seen = eventually(done, std::chrono::milliseconds(4000));
            gnome->release_key(keysym);
            if (seen) return;
        }
        FAIL() << "the key's press never had its effect";
    }

    void focus() {
        gnome->click(centre_on_window(layout::Label_Velnor));
        ASSERT_TRUE(eventually([&] { return xwayland->has_focus(window); })) << "no focus";
    }

    ::testing::AssertionResult copies(int row, const std::string& expected) {
        gnome->click(centre_on_window(layout::Label_Copy(row)));
        std::optional<std::string> seen;
        if (eventually([&] {
                seen = xwayland->clipboard_text(std::chrono::milliseconds(2000));
                return seen.value_or("") == expected;
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "Copy " << row << " gave \"" << seen.value_or("(nothing)") << "\", not \""
               << expected << "\"";
    }

    void release_hold() {
        gnome->click(centre_on_window(layout::Label_Hold));
        ASSERT_TRUE(
            eventually([&] { return gnome->pixel_at(on_window(layout::Label_Hold)) == kWhite; }));
    }

    bool above() const {
        const std::vector<std::string> state = xwayland->net_wm_state(window);
        return std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE") != state.end();
    }

    bool shows_tooltip_over_rows() {
        gnome->move_pointer(centre_on_window(layout::Label_Color(1)));
        return eventually(
            [&] { return shows_window_of_type(x_display, "_NET_WM_WINDOW_TYPE_TOOLTIP"); });
    }

    // The desktop's dialog, found by its Share button: a block of its blue, pale while no monitor
    // is chosen (the check box's focus ring is a thin line of it); the dialog may come with the
    // monitor chosen before. The rest of the dialog lies at fixed offsets from the button's
    // centre, given as a 1-pixel rectangle.
    std::optional<Rect> find_dialog() {
        const Image shot = gnome->screenshot();
        const auto share_blue = [&](int x, int y) {
            const Rgb c = shot.at({x, y});
            return unchosen_share(c) || chosen_share(c);
        };
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0, run = 0; x < shot.width(); ++x) {
                run = share_blue(x, y) ? run + 1 : 0;
                if (run < 40) continue;
                const int centre = x - run / 2;
                int bottom = y;
                while (bottom + 1 < shot.height() && share_blue(centre, bottom + 1)) ++bottom;
                if (bottom - y >= 15) return Rect{centre, (y + bottom) / 2, 1, 1};
            }
        return std::nullopt;
    }

    std::optional<Rect> wait_for_dialog() {
        std::optional<Rect> dialog;
        eventually([&] { return (dialog = find_dialog()).has_value(); }, kStartPatience);
        return dialog;
    }

    // Red beside the window, the program started and its dialog approved: the rows show red.
    void share_red_through_the_dialog() {
        show_colours({"600,0,200,1024,#ff0000"});
        ASSERT_TRUE(gnome->shows({600, 500, 200, 4}, kRed));
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_NO_FATAL_FAILURE(approve_dialog());
        gnome->move_pointer({700, 300});
        EXPECT_TRUE(eventually([&] { return rows_colour() == kRed; }))
            << "after the dialog the rows show " << rows_colour();
    }

    // Chooses the monitor unless it is chosen already, then Share. The dialog fades in, and a
    // click before it is all there is lost: each click is made again until it shows.
    void approve_dialog() {
        const std::optional<Rect> dialog = wait_for_dialog();
        ASSERT_TRUE(dialog) << "no dialog asked to share the screen";
        share = dialog->origin();
        bool chosen = false;
        for (int attempt = 0; attempt < 10 && !chosen; ++attempt) {
            chosen = eventually([&] { return chosen_share(gnome->pixel_at(share)); },
                                std::chrono::milliseconds(1000));
            if (!chosen) gnome->click(share + kMonitorFromShare);
        }
        ASSERT_TRUE(chosen) << "choosing the monitor did not make Share active";
        bool gone = false;
        for (int attempt = 0; attempt < 10 && !gone; ++attempt) {
            gnome->click(share);
            gone = eventually([&] { return !chosen_share(gnome->pixel_at(share)); },
                              std::chrono::milliseconds(2000));
        }
        ASSERT_TRUE(gone) << "Share did not close the dialog";
    }

    Point share;
    static inline GnomeDesktop* gnome = nullptr;
    static inline _XDisplay* x_display = nullptr;
    static inline Desktop* xwayland = nullptr;

    std::unique_ptr<TempDir> temp;
    fs::path dir;
    std::unique_ptr<ChildProcess> colours;
    std::unique_ptr<ChildProcess> program;
    Window window = kNoWindow;
    Rect inner;
};

struct Sample {
    Rgb color;
    std::array<std::string, 4> rows;
};

TEST_F(WaylandTest, RowsShowTheColourUnderThePointerOverWaylandWindowsAndTheDesktop) {
    const std::array<Sample, 3> samples{{
        {{0xff, 0x00, 0x00}, {"#ff0000", "rgb(255,0,0)", "rgb(100%,0%,0%)", "red"}},
        {{0x7f, 0xff, 0xd4}, {"#7fffd4", "rgb(127,255,212)", "rgb(50%,100%,83%)", "aquamarine"}},
        {{0x0a, 0x14, 0x1e}, {"#0a141e", "rgb(10,20,30)", "rgb(4%,8%,12%)", ""}},
    }};
    trust_screen_cast();
    ASSERT_NO_FATAL_FAILURE(launch());

    // Where no window is, the rows show the compositor's own background (plain mutter paints
    // a gradient of its own), as its screen cast shows it.
    const Point desktop{900, 900};
    const Rgb background = gnome->pixel_at(desktop);
    ASSERT_NO_FATAL_FAILURE(take_and_hold(desktop, 0, background));
    EXPECT_TRUE(copies(0, hex(background)));
    ASSERT_NO_FATAL_FAILURE(release_hold());

    show_colours({"600,0,200,1024,#ff0000", "800,0,200,1024,#7fffd4", "1000,0,200,1024,#0a141e"});
    ASSERT_TRUE(gnome->shows({1000, 500, 200, 4}, samples[2].color)) << "the colours never showed";

    for (int i = 0; i < static_cast<int>(samples.size()); ++i) {
        SCOPED_TRACE(samples[static_cast<std::size_t>(i)].rows[0]);
        const Sample& sample = samples[static_cast<std::size_t>(i)];
        ASSERT_NO_FATAL_FAILURE(take_and_hold({700 + 200 * i, 700}, i + 1, sample.color));
        for (int row = 0; row < 4; ++row)
            EXPECT_TRUE(copies(row, sample.rows[static_cast<std::size_t>(row)]));
        ASSERT_NO_FATAL_FAILURE(release_hold());
    }

    EXPECT_EQ(stderr_text(), "");
}

TEST_F(WaylandTest, EscCapturesThePatternAroundThePointerMagnified) {
    trust_screen_cast();
    show_colours({"620,620,80,80,#ff0000", "700,620,80,80,#00ff00", "620,700,80,80,#0000ff",
                  "700,700,80,80,#ffff00"});
    ASSERT_TRUE(gnome->shows({700, 700, 80, 4}, {0xff, 0xff, 0x00})) << "the pattern never showed";
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(focus());
    gnome->move_pointer({700, 700});
    ASSERT_TRUE(eventually([&] { return rows_colour() == Rgb{0xff, 0xff, 0x00}; }));

    // At x2 the image shows 90 pixels each way around the pointer: a quadrant in each quarter.
    const Rect image = px(layout::Image_Capture);
    const auto quarter = [&](int column, int row) {
        return gnome->pixel_at(inner.origin() + Point{image.x + image.width * (2 * column + 1) / 4,
                                                      image.y + image.height * (2 * row + 1) / 4});
    };
    const auto shows_pattern = [&] {
        return quarter(0, 0) == Rgb{0xff, 0, 0} && quarter(1, 0) == Rgb{0, 0xff, 0} &&
               quarter(0, 1) == Rgb{0, 0, 0xff} && quarter(1, 1) == Rgb{0xff, 0xff, 0};
    };
    ASSERT_FALSE(shows_pattern());
    ASSERT_NO_FATAL_FAILURE(tap_until(kEscape, shows_pattern))
        << "the image shows " << quarter(0, 0) << " " << quarter(1, 0) << " / " << quarter(0, 1)
        << " " << quarter(1, 1);
    EXPECT_EQ(stderr_text(), "");
}

// A dialog closed without sharing is a refusal: one line says so, the rows stay empty with a
// tooltip over them, and a click on the first row asks again.
TEST_F(WaylandTest, ADialogClosedWithoutSharingLeavesTheRowsEmptyUntilAClickAsksAgain) {
    ASSERT_NO_FATAL_FAILURE(restart_portal());
    show_colours({"600,0,200,1024,#ff0000"});
    ASSERT_TRUE(gnome->shows({600, 500, 200, 4}, kRed));
    ASSERT_NO_FATAL_FAILURE(launch());
    const std::optional<Rect> dialog = wait_for_dialog();
    ASSERT_TRUE(dialog) << "no dialog asked to share the screen";
    gnome->click(dialog->origin() + kCancelFromShare);
    ASSERT_TRUE(eventually([&] { return !find_dialog(); })) << "Cancel left the dialog open";

    EXPECT_TRUE(shows_tooltip_over_rows()) << "no tooltip over the colour rows";
    gnome->move_pointer({700, 300});
    EXPECT_TRUE(shows_tooltip_over_rows() && rows_colour() == kWhite)
        << "the rows show " << rows_colour();
    EXPECT_EQ(xwayland->title(window), Program::kTitle);
    EXPECT_FALSE(fs::exists(dir / kTokenFile));
    EXPECT_TRUE(eventually([&] {
        return stderr_text().find(
                   "zephalin: the screen is not shared (sharing the screen was "
                   "refused)") == 0;
    })) << stderr_text();

    gnome->click(centre_on_window(layout::Label_Color(0)));
    ASSERT_NO_FATAL_FAILURE(approve_dialog());
    gnome->move_pointer({700, 300});
    EXPECT_TRUE(eventually([&] { return rows_colour() == kRed; }))
        << "after the second request the rows show " << rows_colour() << "; the program said:\n"
        << stderr_text();
    EXPECT_TRUE(fs::exists(dir / kTokenFile));
    EXPECT_TRUE(program->running());
}

TEST_F(WaylandTest, TheFirstStartAsksThroughTheDialogAndTheNextOneDoesNot) {
    ASSERT_NO_FATAL_FAILURE(restart_portal());
    show_colours({"600,0,200,1024,#ff0000"});
    ASSERT_TRUE(gnome->shows({600, 500, 200, 4}, kRed));
    ASSERT_NO_FATAL_FAILURE(launch());
    // Above every window it would hide the dialog: it stays among them while the dialog is open.
    ASSERT_TRUE(wait_for_dialog()) << "no dialog asked to share the screen";
    EXPECT_TRUE(eventually([&] { return !above(); })) << "the window stays above the dialog";
    ASSERT_NO_FATAL_FAILURE(approve_dialog());
    EXPECT_TRUE(eventually([&] { return above(); }))
        << "the window did not go back above the others";
    ASSERT_TRUE(eventually([&] { return fs::exists(dir / kTokenFile); })) << "no token kept";
    struct stat status {};
    ASSERT_EQ(::stat((dir / kTokenFile).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    const std::string token = read_text(dir / kTokenFile);
    EXPECT_GT(token.size(), 1u);
    gnome->move_pointer({700, 300});
    ASSERT_TRUE(eventually([&] { return rows_colour() == kRed; }));
    stop_program();

    // No click this time: the rows can only follow the pointer if no dialog waits for one.
    ASSERT_NO_FATAL_FAILURE(launch());
    gnome->move_pointer({650, 400});
    EXPECT_TRUE(eventually([&] { return rows_colour() == kRed; }))
        << "the second start shows " << rows_colour();
    EXPECT_FALSE(find_dialog()) << "the second start asked again";
    EXPECT_EQ(read_text(dir / kTokenFile), token) << "the desktop honoured the kept token";
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(WaylandTest, AKeptTokenTheDesktopRejectsLeadsToTheDialog) {
    ASSERT_NO_FATAL_FAILURE(restart_portal());
    std::ofstream(dir / kTokenFile) << "not-a-uuid\n";
    ASSERT_NO_FATAL_FAILURE(share_red_through_the_dialog());
    EXPECT_TRUE(eventually([&] {
        const std::string token = read_text(dir / kTokenFile);
        return !token.empty() && token != "not-a-uuid\n";
    })) << "the file holds \""
        << read_text(dir / kTokenFile) << "\"";
    EXPECT_EQ(stderr_text(), "");
}

// A FIFO where the token is kept holds nothing up: the start never waits on it, the dialog
// asks, and the new token is not written into it.
TEST_F(WaylandTest, AFifoInTheTokensPlaceIsNeitherWaitedOnNorReplaced) {
    ASSERT_NO_FATAL_FAILURE(restart_portal());
    ASSERT_EQ(::mkfifo((dir / kTokenFile).c_str(), 0600), 0);
    ASSERT_NO_FATAL_FAILURE(share_red_through_the_dialog());
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / kTokenFile)));
}

// The portal, or the desktop's backend behind it, ending while the screen is shared: the loss
// is said within two seconds on one line and in the tooltip, the rows empty, and a click asks
// again (the bus starts what ended afresh, and the token spares the dialog).
TEST_F(WaylandTest, ThePortalOrItsBackendEndingIsALossThatIsSaidAndAClickAsksAgain) {
    trust_screen_cast();
    show_colours({"600,0,200,1024,#ff0000", "800,0,200,1024,#7fffd4"});
    ASSERT_TRUE(gnome->shows({800, 500, 200, 4}, {0x7f, 0xff, 0xd4}));
    for (const char* name :
         {"org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.desktop.gnome"}) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(launch());
        gnome->move_pointer({700, 300});
        ASSERT_TRUE(eventually([&] { return rows_colour() == kRed; }));

        const std::optional<pid_t> owner = bus_owner(name);
        ASSERT_TRUE(owner) << "no owner on the bus";
        ASSERT_EQ(::kill(*owner, SIGKILL), 0);
        EXPECT_TRUE(eventually(
            [&] {
                const std::string said = stderr_text();
                return said.find("zephalin: the screen is no longer shared") == 0 &&
                       std::count(said.begin(), said.end(), '\n') == 1;
            },
            std::chrono::milliseconds(2000)))
            << stderr_text();
        EXPECT_TRUE(program->running());
        EXPECT_TRUE(shows_tooltip_over_rows());
        EXPECT_TRUE(eventually([&] { return rows_colour() == kWhite; }))
            << "after the loss the rows show " << rows_colour();

        gnome->click(centre_on_window(layout::Label_Color(0)));
        gnome->move_pointer({900, 300});
        EXPECT_TRUE(eventually([&] {
            return rows_colour() == Rgb{0x7f, 0xff, 0xd4};
        })) << "after asking again the rows show "
            << rows_colour() << "; the program said:\n"
            << stderr_text();
        const std::string said = stderr_text();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        stop_program();
    }
}

// Without a bus there is no portal: the program reads through Xwayland, which is rootless and
// shows nothing of the desktop in its root, only each X11 window's own pixels.
TEST_F(WaylandTest, WithoutASessionBusTheRowsReadX11WindowsAndShowNothingElsewhere) {
    const Rgb orange{0xff, 0x80, 0x40};
    const Rgb teal{0x10, 0x80, 0x70};
    show_colours({"1000,0,280,1024,#ff0000"});
    ASSERT_TRUE(gnome->shows({1000, 500, 280, 4}, kRed));
    const X11ColourWindow first(x_display, {1010, 100, 120, 120}, orange);
    const X11ColourWindow second(x_display, {1150, 100, 120, 120}, teal);
    ASSERT_TRUE(gnome->shows({1010, 100, 120, 120}, orange) &&
                gnome->shows({1150, 100, 120, 120}, teal))
        << "the X11 windows never showed";
    ASSERT_NO_FATAL_FAILURE(launch(
        Environment{{"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (work() / "no-bus").string()}, {}}));

    struct Spot {
        Point at;
        Rgb colour;
    };
    for (const Spot spot :
         {Spot{{1070, 160}, orange}, {{1269, 219}, teal}, {{1010, 100}, orange}}) {
        gnome->move_pointer(spot.at);
        EXPECT_TRUE(eventually([&] { return rows_colour() == spot.colour; }))
            << "over " << spot.at << " the rows show " << rows_colour() << ", not " << spot.colour;
    }
    // Off the X11 windows, over the Wayland one, no pixel can be read: the rows empty. Xwayland
    // notices that the pointer left its windows when it left by a mouse's relative motion.
    gnome->move_pointer({1015, 160});
    gnome->nudge_pointer(-1, 0);
    ASSERT_TRUE(eventually([&] { return rows_colour() == orange; }));
    gnome->nudge_pointer(-30, 0);
    // Inside its outline, all of the first row is white: no caption.
    const Rect row = px(layout::Label_Color(0));
    EXPECT_TRUE(gnome->shows(
        {inner.x + row.x + 2, inner.y + row.y + 2, row.width - 4, row.height - 4}, kWhite))
        << "over a Wayland window the rows show " << rows_colour();
    EXPECT_NE(stderr_text().find("there is no session bus"), std::string::npos) << stderr_text();
}

TEST_F(WaylandTest, ARefusedSaveSoundsTheBell) {
    trust_screen_cast();
    ASSERT_NO_FATAL_FAILURE(launch());
    BellWatch bell(std::getenv("DISPLAY"));
    const Rect field = px(layout::Combo_Pallette);
    gnome->click(inner.origin() + Point{field.x + 10, field.y + field.height / 2});
    ASSERT_TRUE(eventually([&] { return xwayland->has_focus(window); })) << "no focus";
    // A slash cannot stand in a palette's name.
    gnome->press_key(kSlash);
    gnome->release_key(kSlash);
    gnome->click(centre_on_window(layout::Label_Save));
    EXPECT_TRUE(eventually([&] { return bell.rang(); })) << "no alert sounded";
    EXPECT_TRUE(program->running());
}

// A new scale ends every screen cast, and the desktop's side of the portal is still there: the
// program shares again with its token, and says nothing. Last of all: the keys of the new
// remote-desktop session that drives the desktop afterwards never reach an X11 window here.
TEST_F(WaylandTest, AChangeOfTheMonitorsScaleKeepsSharing) {
    trust_screen_cast();
    show_colours({"600,0,200,1024,#ff0000", "800,0,200,1024,#7fffd4"});
    ASSERT_TRUE(gnome->shows({800, 500, 200, 4}, {0x7f, 0xff, 0xd4}));
    ASSERT_NO_FATAL_FAILURE(launch());
    gnome->move_pointer({700, 300});
    ASSERT_TRUE(eventually([&] { return rows_colour() == kRed; }));

    // This desktop's own cast ends too: each change is followed by a new one.
    struct Unscaled {
        ~Unscaled() {
            set_monitor_scale(1.0);
            // Nothing to do if it fails; a (void) cast does not quiet a fortified glibc.
            [[maybe_unused]] const int reset =
                std::system("gsettings reset org.gnome.mutter experimental-features");
            renew_desktop();
        }
    } unscaled;
    // At 1.25 the compositor's frames and pointer are in device pixels, the X11 window's place
    // in the desktop's points, 1.25 device pixels each.
    set_monitor_scale(1.25);
    renew_desktop();
    const auto scaled = [](Point logical) { return Point{logical.x * 5 / 4, logical.y * 5 / 4}; };
    // The desktop may move the window as the screen shrinks.
    const auto scaled_rows = [&] {
        inner = xwayland->inner_rect(window).value_or(inner);
        return gnome->pixel_at(scaled(centre_on_window(layout::Label_Color(1))));
    };
    gnome->move_pointer(scaled({900, 300}));
    EXPECT_TRUE(eventually([&] {
        return scaled_rows() == Rgb{0x7f, 0xff, 0xd4};
    })) << "at scale 1.25 the rows show "
        << scaled_rows();

    set_monitor_scale(1.0);
    renew_desktop();
    gnome->move_pointer({700, 300});
    EXPECT_TRUE(eventually([&] {
        inner = xwayland->inner_rect(window).value_or(inner);
        return rows_colour() == kRed;
    })) << "back at scale 1 the rows show "
        << rows_colour();
    EXPECT_EQ(stderr_text(), "");
}

}  // namespace
}  // namespace zephalin::e2e

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
