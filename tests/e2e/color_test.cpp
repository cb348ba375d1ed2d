// The colour panel as a user reads it: the colour under the pointer in four notations, painted
// in that colour with readable text, frozen by Hold, copied by the Copy buttons for any other
// program to paste, switched between wrapped and bare forms, and named from ColorName.ini.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"
#include "tests/e2e/swatch_looks.h"
#include "tests/support/text.h"

// The few calls of Xlib and XTest that clicking needs; their headers stay out, as in the harness.
extern "C" {
int XTestFakeButtonEvent(_XDisplay* display, unsigned button, int is_press, unsigned long delay);
int XTestFakeMotionEvent(_XDisplay* display, int screen, int x, int y, unsigned long delay);
int XSync(_XDisplay* display, int discard);
}

namespace zephalin::e2e {
namespace {

constexpr int kRows = 4;
constexpr int kNameRow = 3;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kHoldOn = Rgb::from_color_value(0x000080FF);

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kGreen{0, 255, 0};

// The rows give the right-hand end to the Copy buttons while Hold is on.
Rect held_row(int row) {
    Twips place = layout::Label_Color(row);
    place.width = 2115;
    return px(place);
}

// Inside a label's border, clear of its centred caption.
Point paper_of(Rect place) {
    return place.origin() + Point{2, 3};
}

// Text is smoothed at its edges; the strokes themselves come close to the text colour.
bool near(Rgb a, Rgb b) {
    constexpr int kNear = 40;
    return std::abs(a.r - b.r) <= kNear && std::abs(a.g - b.g) <= kNear &&
           std::abs(a.b - b.b) <= kNear;
}

bool has_pixel_near(const Image& shot, Rect area, Rgb color) {
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            if (near(shot.at({x, y}), color)) return true;
    return false;
}

std::string quoted(const std::optional<std::string>& text) {
    return text ? "\"" + *text + "\"" : "nothing";
}

template <typename Case>
std::string label_of(const ::testing::TestParamInfo<Case>& info) {
    return info.param.label;
}

class ColorTest : public DesktopTest {
  protected:
    void TearDown() override {
        surfaces.clear();  // while the X connection they were made on is still open
        DesktopTest::TearDown();
    }

    // Places for surfaces: the cells of a grid over the screen that keep clear of the program's
    // window and its frame, counted row by row.
    Rect spot(int index) const {
        constexpr int kSide = 160, kStep = 200, kFrame = 40;
        const Rect inner = program->inner_rect();
        const Rect keep_clear{inner.x - kFrame, inner.y - kFrame, inner.width + 2 * kFrame,
                              inner.height + 2 * kFrame};
        const Size screen = desktop->screen_size();
        for (int y = 20; y + kSide <= screen.height; y += kStep)
            for (int x = 20; x + kSide <= screen.width; x += kStep) {
                const Rect cell{x, y, kSide, kSide};
                const bool clear = cell.x >= keep_clear.x + keep_clear.width ||
                                   keep_clear.x >= cell.x + cell.width ||
                                   cell.y >= keep_clear.y + keep_clear.height ||
                                   keep_clear.y >= cell.y + cell.height;
                if (clear && index-- == 0) return cell;
            }
        throw std::runtime_error("no room on the screen for another surface");
    }
    void show_surface(int index, Rgb color) {
        surfaces.push_back(desktop->show_color_window(spot(index), color));
    }
    void point_at(int index) { desktop->move_pointer(spot(index).center()); }

    Rgb hold_color() const { return program->screenshot().at(paper_of(px(layout::Label_Hold))); }
    // A click at a hand's pace. Qt misses a click whose press or release comes in the same
    // millisecond as the input before or after it (a release and then a move away, above
    // all), so the server holds back the press, the release and what follows them.
    void click(Point inner) {
        constexpr unsigned long kPaceMs = 10;
        constexpr int kPointersScreen = -1;
        const Point at = program->to_root(inner);
        desktop->move_pointer(at);
        XTestFakeButtonEvent(desktop->display(), 1, 1, kPaceMs);
        XTestFakeButtonEvent(desktop->display(), 1, 0, kPaceMs);
        XTestFakeMotionEvent(desktop->display(), kPointersScreen, at.x, at.y, kPaceMs);
        XSync(desktop->display(), 0);
        // Until the release has gone through, the next move would take it along.
        ASSERT_TRUE(eventually([&] { return !desktop->any_button_down(); }))
            << "the button is still down after a click at " << inner;
    }
    void click_hold() { click(paper_of(px(layout::Label_Hold))); }

    Rgb row_color() const { return program->screenshot().at(paper_of(px(layout::Label_Color(0)))); }
    // Every row's back colour, read where no caption reaches.
    bool rows_show(Rgb color) const {
        const Image shot = program->screenshot();
        for (int row = 0; row < kRows; ++row)
            if (!desktop->could_show(shot.at(paper_of(px(layout::Label_Color(row)))), color))
                return false;
        return true;
    }

    // Holds the rows while they show what a tick has just prepared from the surface at
    // `index`. Before that the rows must have shown something else since Hold went off (the
    // pointer rests on Hold's white paper), or they would be held on what they showed before.
    // On the way back to Hold the pointer crosses the program's own window, and a tick that
    // falls before the click shows Hold's colour instead; then it lets go and tries again.
    ::testing::AssertionResult hold_over(int index, Rgb color) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (hold_color() != kWhite) {
                click_hold();
                if (!eventually([&] { return hold_color() == kWhite; }))
                    return ::testing::AssertionFailure() << "Hold does not turn off";
            }
            desktop->move_pointer(program->to_root(paper_of(px(layout::Label_Hold))));
            if (!eventually([&] { return rows_show(kWhite); }))
                return ::testing::AssertionFailure()
                       << "with the pointer on Hold the rows never showed white; row 0 shows "
                       << row_color();
            point_at(index);
            if (!eventually([&] { return rows_show(color); }))
                return ::testing::AssertionFailure()
                       << "with the pointer on " << color << " at " << spot(index).center()
                       << " the rows never showed it; row 0 shows " << row_color();
            click_hold();
            if (!eventually([&] { return desktop->could_show(hold_color(), kHoldOn); }))
                return ::testing::AssertionFailure()
                       << "Hold never turned on; it shows " << hold_color();
            if (rows_show(color)) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the rows never stayed on " << color;
    }

    // Clicks row's Copy button and reads the CLIPBOARD as another client would; no owner, or
    // an owner that gives nothing, reads as the empty text. The pointer then rests on the
    // button, so behind the held rows the program prepares its own colours: what comes must be
    // what the rows show.
    ::testing::AssertionResult copies(int row, const std::string& expected) {
        click(px(layout::Label_Copy(row)).center());
        std::optional<std::string> seen;
        if (eventually([&] {
                seen = desktop->clipboard_text();
                return seen.value_or("") == expected;
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "Copy " << row << " left " << quoted(seen)
                                             << " on the clipboard, not \"" << expected << "\"";
    }

    std::vector<std::unique_ptr<FixtureWindow>> surfaces;
};

// ---------------------------------------------------------------------------------------------

struct Surface {
    const char* label;
    Rgb color;
    std::array<std::string, kRows> rows;
    Rgb text;
};

void PrintTo(const Surface& surface, std::ostream* out) {
    *out << surface.label;
}

// Byte order is caught by the entries under the reversed keys; the greys sit on either side of
// the point where the text turns from white to black.
constexpr const char* kNames =
    "[ColorName]\r\n"
    "#ff0000=red\r\n"
    "#0000ff=blue, the reverse of red\r\n"
    "#ff8040=orange\r\n"
    "#4080ff=the reverse of orange\r\n"
    "#808080=灰色 50%\r\n"
    "#7f8080=grey, less one\r\n";

const Surface kSurfaces[] = {
    {"PureRed", {255, 0, 0}, {"#ff0000", "rgb(255,0,0)", "rgb(100%,0%,0%)", "red"}, kWhite},
    {"Orange",
     {255, 128, 64},
     {"#ff8040", "rgb(255,128,64)", "rgb(100%,50%,25%)", "orange"},
     kBlack},
    {"MidGrey",
     {128, 128, 128},
     {"#808080", "rgb(128,128,128)", "rgb(50%,50%,50%)", "灰色 50%"},
     kBlack},
    {"OneBelowMidGrey",
     {127, 128, 128},
     {"#7f8080", "rgb(127,128,128)", "rgb(50%,50%,50%)", "grey, less one"},
     kWhite},
    {"UnnamedDarkBlue", {1, 2, 64}, {"#010240", "rgb(1,2,64)", "rgb(0%,1%,25%)", ""}, kWhite},
};

class ColorNotationTest : public ColorTest, public ::testing::WithParamInterface<Surface> {};

TEST_P(ColorNotationTest, RowsShowTheColourUnderThePointerInEveryNotation) {
    const Surface& surface = GetParam();
    program->write_file("ColorName.ini", kNames);
    ASSERT_NO_FATAL_FAILURE(launch());
    show_surface(0, surface.color);
    ASSERT_TRUE(hold_over(0, surface.color));

    const Image shot = program->screenshot();
    const Rgb other_text = surface.text == kWhite ? kBlack : kWhite;
    for (int row = 0; row < kNameRow; ++row) {
        const Rect inside = held_row(row).inset(2);
        EXPECT_TRUE(has_pixel_near(shot, inside, surface.text))
            << "row " << row << " has no text in " << surface.text;
        EXPECT_FALSE(has_pixel_near(shot, inside, other_text))
            << "row " << row << " has text in " << other_text;
    }
    for (int row = 0; row < kRows; ++row) EXPECT_TRUE(copies(row, surface.rows[row]));
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ColorNotationTest, ::testing::ValuesIn(kSurfaces),
                         label_of<Surface>);

// A name wider than its row is cut inside the row's border, which stays whole.
TEST_F(ColorTest, ANameWiderThanItsRowLeavesTheRowsBorderWhole) {
    program->write_file("ColorName.ini", "[ColorName]\r\n#ff0000=" + std::string(60, 'W') + "\r\n");
    ASSERT_NO_FATAL_FAILURE(launch());
    show_surface(0, kRed);
    point_at(0);
    const Rect name_row = px(layout::Label_Color(kNameRow));
    Image shot;
    ASSERT_TRUE(eventually([&] {
        shot = program->screenshot();
        return shot.at(paper_of(px(layout::Label_Color(0)))) == kRed &&
               has_pixel_near(shot, name_row.inset(2), kWhite);
    })) << "the name never showed";
    for (int y = name_row.y; y < name_row.y + name_row.height; ++y)
        for (const int x : {name_row.x, name_row.x + name_row.width - 1})
            EXPECT_EQ(shot.at({x, y}), kBlack) << "the border at " << Point{x, y};
}

// A monitor left of the primary: on Windows its pixels lie at negative x.
class LeftMonitorTest : public ColorTest {
  protected:
    LeftMonitorTest() { screen_setup.monitor_left_of_primary = true; }
};

TEST_F(LeftMonitorTest, RowsShowTheColourUnderThePointerThere) {
    program->write_file("ColorName.ini", "[ColorName]\r\n#ff8040=orange\r\n");
    ASSERT_NO_FATAL_FAILURE(launch());
    const int primary_left = screen_setup.size.width;
    ASSERT_TRUE(program->move_to({primary_left + 100, 100})) << program->inner_rect();
    ASSERT_LE(spot(0).x + spot(0).width, primary_left) << "not on the left monitor: " << spot(0);
    show_surface(0, {255, 128, 64});
    ASSERT_TRUE(hold_over(0, {255, 128, 64}));
    EXPECT_TRUE(copies(0, "#ff8040"));
    EXPECT_TRUE(copies(3, "orange"));
}

// A screen that grows while the program runs, as when a monitor is plugged in or a larger mode
// chosen: the new part is read as the old.
class GrowingScreenTest : public ColorTest {
  protected:
    GrowingScreenTest() { screen_setup.resizable = true; }
};

// Wider, then narrower and taller than it is wide: each side of the screen follows its own.
TEST_F(GrowingScreenTest, RowsShowTheColourUnderThePointerBeyondTheOldEdge) {
    ASSERT_NO_FATAL_FAILURE(launch());
    desktop->move_pointer(program->to_root(paper_of(px(layout::Label_Hold))));
    ASSERT_TRUE(eventually([&] { return rows_show(kWhite); })) << "row 0 shows " << row_color();
    const Size old = desktop->screen_size();
    constexpr Rgb orange{255, 128, 64};
    constexpr Rgb teal{0, 128, 128};
    const struct {
        Size to;
        Rect beyond;
        Rgb color;
    } steps[] = {
        {{1600, 1200}, {old.width + 60, old.height + 40, 160, 120}, orange},
        {{1280, 1600}, {200, 1200 + 200, 160, 120}, teal},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(server->resize(step.to)) << "the screen is " << desktop->screen_size()
                                             << ", not " << step.to << "; see xrandr.log";
        surfaces.push_back(desktop->show_color_window(step.beyond, step.color));
        desktop->move_pointer(step.beyond.center());
        EXPECT_TRUE(eventually([&] { return rows_show(step.color); }))
            << "on " << step.to << ", at " << step.beyond.center() << " the rows show "
            << row_color();
    }
}

// On a 16-bit screen a pixel holds 5 bits of red and blue and 6 of green; the program shows
// each level widened to 8 bits, and pure colours stay pure.
class SixteenBitScreenTest : public ColorTest {
  protected:
    SixteenBitScreenTest() { screen_setup.depth = 16; }
};

TEST_F(SixteenBitScreenTest, RowsShowTheColourUnderThePointerWidenedToEightBits) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const struct {
        Rgb color;  // one the screen can show: red 16 of 31, green 32 of 63, blue 8 of 31
        const char* hex;
        const char* rgb;
    } cases[] = {
        {{132, 130, 66}, "#848242", "rgb(132,130,66)"},
        {kRed, "#ff0000", "rgb(255,0,0)"},
        {{0, 255, 255}, "#00ffff", "rgb(0,255,255)"},
    };
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        ASSERT_EQ(desktop->as_shown(cases[i].color), cases[i].color);
        show_surface(i, cases[i].color);
    }
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].hex);
        ASSERT_TRUE(hold_over(i, cases[i].color));
        EXPECT_TRUE(copies(0, cases[i].hex));
        EXPECT_TRUE(copies(1, cases[i].rgb));
    }
}

// Every level of each channel, read as the server itself widens it (XQueryColor): red and blue
// step through their 32 levels twice, green through its 64 once. Alt adds each colour to a
// swatch, and the working palette's file holds the values the program read, 32 at a time.
TEST_F(SixteenBitScreenTest, EveryLevelReadsAsTheServerWidensIt) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(desktop->activate(window)) << "the program's window never got the focus";
    const Rect inner = program->inner_rect();
    constexpr int kCell = 24, kStep = 30, kColumns = 8;
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<FixtureWindow>> cells;
        std::vector<std::string> expected{"[ColorPalette]"};
        for (int slot = 0; slot < kSlots; ++slot) {
            const auto level = static_cast<unsigned long>(round) * kSlots + slot;
            const Rgb color = desktop->queried_color(
                desktop->pixel_of_levels(level % 32, level, 31 - level % 32));
            const Rect cell{inner.x + inner.width + 60 + slot % kColumns * kStep,
                            inner.y + slot / kColumns * kStep, kCell, kCell};
            cells.push_back(desktop->show_color_window(cell, color));
            expected.push_back("Palette" + std::to_string(slot) + "=" +
                               std::to_string(color.r | color.g << 8 | color.b << 16));
            desktop->move_pointer(cell.center());
            // Alt adds what the rows were last prepared from: after Clear, its white paper.
            ASSERT_TRUE(eventually([&] { return desktop->could_show(row_color(), color); }))
                << "the rows never showed " << color << "; row 0 shows " << row_color();
            desktop->press_key(kAltL);
            ASSERT_TRUE(eventually([&] {
                return palette_look(program->screenshot())[slot] != kEmpty;
            })) << "Alt over "
                << color << " filled no swatch " << slot;
            desktop->release_key(kAltL);
        }
        std::vector<std::string> written;
        EXPECT_TRUE(eventually([&] {
            written = testing::lines_of(program->read_file("ColorPalette.ini").value_or(""));
            return written == expected;
        })) << "round "
            << round << ": the file holds\n"
            << ::testing::PrintToString(written);
        click(paper_of(px(layout::Label_Clear)));
    }
}

// ---------------------------------------------------------------------------------------------

// Whatever the order, each button copies its own row and replaces what the clipboard held.
TEST_F(ColorTest, EachCopyButtonPutsExactlyItsOwnRowOnTheClipboard) {
    program->write_file("ColorName.ini", "[ColorName]\r\n#ff0000=red\r\n");
    ASSERT_NO_FATAL_FAILURE(launch());
    show_surface(0, kRed);
    ASSERT_TRUE(hold_over(0, kRed));
    const std::array<std::string, kRows> rows{"#ff0000", "rgb(255,0,0)", "rgb(100%,0%,0%)", "red"};
    for (int row : {2, 0, 3, 1, 2, 3}) EXPECT_TRUE(copies(row, rows[row]));
}

TEST_F(ColorTest, HeaderBoxSwitchesTheFirstThreeRowsBetweenWrappedAndBareForms) {
    program->write_file("ColorName.ini", "[ColorName]\r\n#ff0000=red\r\n#0000ff=blue\r\n");
    ASSERT_NO_FATAL_FAILURE(launch());
    show_surface(0, kRed);
    show_surface(1, kBlue);
    ASSERT_TRUE(hold_over(0, kRed));
    const Point box = px(layout::Check_Header).origin() + Point{7, 6};

    // The held colour is written out again at once, and Hold stays on.
    click(box);
    EXPECT_TRUE(copies(0, "ff0000"));
    EXPECT_TRUE(copies(1, "255,0,0"));
    EXPECT_TRUE(copies(2, "100%,0%,0%"));
    EXPECT_TRUE(copies(3, "red"));
    EXPECT_EQ(hold_color(), kHoldOn);
    EXPECT_TRUE(rows_show(kRed));

    // Colours sampled afterwards come bare as well.
    ASSERT_TRUE(hold_over(1, kBlue));
    EXPECT_TRUE(copies(0, "0000ff"));
    EXPECT_TRUE(copies(1, "0,0,255"));
    EXPECT_TRUE(copies(2, "0%,0%,100%"));
    EXPECT_TRUE(copies(3, "blue"));

    click(box);
    EXPECT_TRUE(copies(0, "#0000ff"));
    EXPECT_TRUE(copies(1, "rgb(0,0,255)"));
    EXPECT_TRUE(copies(2, "rgb(0%,0%,100%)"));
    EXPECT_TRUE(copies(3, "blue"));
}

TEST_F(ColorTest, HeldRowsKeepTheirColourWhileThePointerMovesAndFollowItAgainAfterHold) {
    ASSERT_NO_FATAL_FAILURE(launch());
    show_surface(0, kRed);
    show_surface(1, kBlue);
    show_surface(2, kGreen);
    ASSERT_TRUE(hold_over(0, kRed));

    // Esc captures at the end of a tick that has already sampled the pointer: once the zoom
    // image shows blue, the held rows have lived through ticks over blue.
    point_at(1);
    ASSERT_TRUE(desktop->activate(window));
    desktop->press_key(kEscape);
    const Point zoom_middle = px(layout::Image_Capture).center();
    const bool captured =
        eventually([&] { return program->screenshot().at(zoom_middle) == kBlue; });
    desktop->release_key(kEscape);
    ASSERT_TRUE(captured) << "the zoom image never showed the blue surface";
    EXPECT_TRUE(rows_show(kRed)) << "row 0 shows " << row_color();
    EXPECT_EQ(hold_color(), kHoldOn);

    click_hold();
    ASSERT_TRUE(eventually([&] { return hold_color() == kWhite; }));
    point_at(2);
    EXPECT_TRUE(eventually([&] { return rows_show(kGreen); })) << "row 0 shows " << row_color();
}

// ---------------------------------------------------------------------------------------------

struct NameKey {
    const char* label;
    const char* table;
};

void PrintTo(const NameKey& key, std::ostream* out) {
    *out << key.label;
}

class ColorNameKeyTest : public ColorTest, public ::testing::WithParamInterface<NameKey> {};

// Section and key names are matched whatever their letter case.
TEST_P(ColorNameKeyTest, NamesTheColourWhateverTheLetterCase) {
    program->write_file("ColorName.ini", GetParam().table);
    ASSERT_NO_FATAL_FAILURE(launch());
    const Rgb orange = Rgb::from_color_value(0x004080FF);
    show_surface(0, orange);
    ASSERT_TRUE(hold_over(0, orange));
    EXPECT_TRUE(copies(1, "rgb(255,128,64)"));
    EXPECT_TRUE(copies(kNameRow, "orange-ish"));
}

const NameKey kNameKeys[] = {
    {"CapitalDigitsInTheKey", "[ColorName]\r\n#FF8040=orange-ish\r\n"},
    {"CapitalSection", "[COLORNAME]\r\n#ff8040=orange-ish\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Spellings, ColorNameKeyTest, ::testing::ValuesIn(kNameKeys),
                         label_of<NameKey>);

// ---------------------------------------------------------------------------------------------

// Every preparation reads the table afresh, so an edit shows with the next colour shown.
TEST_F(ColorTest, NameFollowsEditsOfTheTableWhileRunning) {
    const struct {
        std::optional<std::string> table;  // nothing: no file
        std::string name;
    } edits[] = {
        {"[ColorName]\r\n#ff0000=red\r\n", "red"},
        {"[ColorName]\r\n#ff0000=rot\r\n", "rot"},  // the same size
        {"[ColorName]\r\n#ff0000=vermilion\r\n", "vermilion"},
        {std::nullopt, ""},
        {"[ColorName]\r\n#00ff00=green\r\n#ff0000=red\r\n", "red"},
        {"[ColorName]\r\n#00ff00=green\r\n", ""},
    };
    ASSERT_NO_FATAL_FAILURE(launch());
    show_surface(0, kRed);
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.table.value_or("no ColorName.ini"));
        if (edit.table)
            program->write_file("ColorName.ini", *edit.table);
        else
            std::filesystem::remove(program->dir() / "ColorName.ini");
        ASSERT_TRUE(hold_over(0, kRed));
        // From the hexadecimal row, so that the name's text is new to the clipboard.
        EXPECT_TRUE(copies(0, "#ff0000"));
        EXPECT_TRUE(copies(kNameRow, edit.name));
    }
}

// ---------------------------------------------------------------------------------------------

struct BadTable {
    const char* label;
    std::string (*content)();
    std::string name;  // of pure red
};

void PrintTo(const BadTable& table, std::ostream* out) {
    *out << table.label;
}

// Random bytes, NULs among them, and then an ordinary section.
std::string binary_then_table() {
    std::mt19937 random(20240601);
    std::string bytes(std::size_t{64} * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = i % 97 == 0 ? '\0' : static_cast<char>(random() & 0xff);
    return bytes + "\n[ColorName]\n#ff0000=red\n";
}

// Some two million entries, red's the last of them.
std::string fifty_megabytes() {
    constexpr std::size_t kSize = 50u << 20;
    std::string text = "[ColorName]\r\n";
    text.reserve(kSize + 64);
    char line[64];
    for (unsigned key = 0; text.size() < kSize; ++key) {
        std::snprintf(line, sizeof line, "#%06x=colour number %u\r\n", key, key);
        text += line;
    }
    return text + "#ff0000=red\r\n";
}

// A megabyte-long comment before the entry, and a megabyte-long name, of which the row gets the
// first 1023 bytes.
std::string megabyte_lines() {
    return "[ColorName]\r\n;" + std::string(1 << 20, 'c') +
           "\r\n#ff0000=" + std::string(1 << 20, 'r') + "\r\n";
}

std::string cr_line_ends() {
    return "[ColorName]\r#00ff00=green\r#ff0000=red\r#0000ff=blue\r";
}

std::string no_sections() {
    return "#ff0000=red\r\n#0000ff=blue\r\n";
}

const BadTable kBadTables[] = {
    {"Binary", binary_then_table, "red"},
    {"FiftyMegabytes", fifty_megabytes, "red"},
    {"MegabyteLines", megabyte_lines, std::string(1023, 'r')},
    {"CarriageReturnLineEnds", cr_line_ends, "red"},
    {"NoSections", no_sections, ""},
};

class ColorBadNameTableTest : public ColorTest, public ::testing::WithParamInterface<BadTable> {};

TEST_P(ColorBadNameTableTest, KeepsSamplingAndNamesWhatTheTableHolds) {
    program->write_file("ColorName.ini", GetParam().content());
    ASSERT_NO_FATAL_FAILURE(launch());
    show_surface(0, kRed);
    show_surface(1, kBlue);
    ASSERT_TRUE(hold_over(0, kRed));
    EXPECT_TRUE(copies(0, "#ff0000"));
    EXPECT_TRUE(copies(kNameRow, GetParam().name));

    click_hold();
    ASSERT_TRUE(eventually([&] { return hold_color() == kWhite; })) << program->describe();
    point_at(1);
    EXPECT_TRUE(eventually([&] { return rows_show(kBlue); })) << program->describe();
    EXPECT_TRUE(program->running()) << program->describe();
}

INSTANTIATE_TEST_SUITE_P(Tables, ColorBadNameTableTest, ::testing::ValuesIn(kBadTables),
                         label_of<BadTable>);

}  // namespace
}  // namespace zephalin::e2e
