// The palette as a user meets it: colours added with Alt, recalled with a click, moved and
// cleared by dragging, kept from one run to the next, and saved, chosen and deleted by name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"
#include "tests/e2e/palette_list.h"
#include "tests/e2e/swatch_looks.h"
#include "tests/support/text.h"

// Last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace zephalin::e2e {
namespace {

using testing::lines_of;

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

constexpr unsigned long kShiftL = 0xffe1;
constexpr unsigned long kDown = 0xff54;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kHoldOn = Rgb::from_color_value(0x000080FF);
constexpr Rgb kDragModeOn = Rgb::from_color_value(0x000000FF);

constexpr Rgb kCrimson{200, 30, 40};
constexpr Rgb kLeaf{20, 170, 60};
constexpr Rgb kOcean{40, 60, 220};

// Slots and the colours they hold; every other slot is empty.
using Filled = std::vector<std::pair<int, Rgb>>;

std::string color_value(Rgb c) {
    return std::to_string(c.r | c.g << 8 | c.b << 16);
}

Looks looks_of(const Filled& filled) {
    Looks looks(kSlots, kEmpty);
    for (const auto& [slot, color] : filled) looks[slot] = hex(color);
    return looks;
}

std::vector<std::string> file_lines_of(const Filled& filled) {
    std::vector<std::string> values(kSlots, "x");
    for (const auto& [slot, color] : filled) values[slot] = color_value(color);
    std::vector<std::string> lines{"[ColorPalette]"};
    for (int slot = 0; slot < kSlots; ++slot)
        lines.push_back("Palette" + std::to_string(slot) + "=" + values[slot]);
    return lines;
}

std::string text_of(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

Point center_of(Twips place) {
    return px(place).center();
}

// Where a probe of a label's back colour goes: inside its border, clear of a centred caption.
Point paper_of(Twips place) {
    return px(place).origin() + Point{2, 3};
}

// The characters that need Shift on the X server's US keyboard.
bool needs_shift(char c) {
    return (c >= 'A' && c <= 'Z') || std::strchr("~!@#$%^&*()_+{}|:\"<>?", c) != nullptr;
}

// openbox holds the pointer on every press in the window until it has focused and raised it;
// a release held back then can reach the program after the pointer has moved on, and the
// click lands nowhere. So each click and drag waits until the server has let the button go.
bool button_held(const Desktop& on) {
    ::Window root = 0;
    ::Window child = 0;
    int x = 0, y = 0, window_x = 0, window_y = 0;
    unsigned mask = 0;
    XQueryPointer(on.display(), on.root(), &root, &child, &x, &y, &window_x, &window_y, &mask);
    return (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
}

// Every file and directory under root, as paths relative to it.
std::set<std::string> tree_of(const fs::path& root) {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        found.insert(fs::relative(entry.path(), root).string());
    return found;
}

// Just the entries directly in dir.
std::set<std::string> entries_of(const fs::path& dir) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir))
        found.insert(entry.path().filename().string());
    return found;
}

class PaletteTest : public DesktopTest {
  protected:
    void write_working_palette(const Filled& filled) const {
        program->write_file("ColorPalette.ini", text_of(file_lines_of(filled)));
    }

    // Polls until the swatches look as expected; what they looked like last, for the message.
    Looks palette_once_settled(const Looks& expected) const {
        Looks seen;
        eventually([&] {
            seen = palette_look(program->screenshot());
            return seen == expected;
        });
        return seen;
    }

    Rgb pixel_once_settled(Point at, Rgb expected) const {
        Rgb seen;
        eventually([&] {
            seen = program->screenshot().at(at);
            return seen == expected;
        });
        return seen;
    }

    void type_text(std::string_view text) {
        for (char c : text) {
            const bool shift = needs_shift(c);
            if (shift) desktop->press_key(kShiftL);
            desktop->press_key(static_cast<unsigned char>(c));
            desktop->release_key(static_cast<unsigned char>(c));
            if (shift) desktop->release_key(kShiftL);
        }
    }

    void click(Point inner) {
        program->click_at(inner);
        ASSERT_TRUE(eventually([&] { return !button_held(*desktop); }))
            << "the button is still down after a click at " << inner;
    }

    void drag(Twips from, Twips to) {
        program->drag(center_of(from), center_of(to));
        ASSERT_TRUE(eventually([&] { return !button_held(*desktop); }))
            << "the button is still down after a drag to " << center_of(to);
    }

    void focus_name_field() {
        const Rect field = px(layout::Combo_Pallette);
        ASSERT_NO_FATAL_FAILURE(click({field.x + 10, field.y + field.height / 2}));
        ASSERT_TRUE(desktop->activate(window)) << "the program's window never got the focus";
    }

    // Alt held over each colour in turn, as a user collects colours; each must land in the
    // next swatch before Alt goes up.
    void collect_with_alt(const std::vector<Rgb>& colors) {
        const std::vector<Point> centres = show_colors_beside(colors);
        ASSERT_TRUE(desktop->activate(window)) << "the program's window never got the focus";
        for (std::size_t i = 0; i < colors.size(); ++i) {
            const int slot = static_cast<int>(i);
            desktop->move_pointer(centres[i]);
            desktop->press_key(kAltL);
            std::string seen;
            eventually([&] {
                seen = swatch_look(program->screenshot(), slot);
                return seen == hex(colors[i]);
            });
            desktop->release_key(kAltL);
            ASSERT_EQ(seen, hex(colors[i]))
                << "swatch " << slot << " after Alt over " << colors[i] << " at " << centres[i];
        }
    }

    void close_and_wait_for_exit() {
        ASSERT_TRUE(program->close_via_wm()) << "the window does not take WM_DELETE_WINDOW";
        std::optional<ExitStatus> status = program->wait_for_exit();
        ASSERT_TRUE(status) << "still running after the close; " << program->describe();
        ASSERT_EQ(*status, ExitStatus::exited_with(0)) << program->describe();
    }

    // A fresh Program rather than a second start: its window id must be the new run's.
    void start_again_in_the_same_directory() {
        const fs::path dir = program->dir();
        const fs::path logs = temp->file("second-run");
        fs::create_directories(logs);
        program = std::make_unique<Program>(dir, logs);
        ASSERT_NO_FATAL_FAILURE(launch());
    }
};

TEST_F(PaletteTest, AltOverThreeColoursFillsTheFirstThreeSwatchesInThatOrder) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_THAT(palette_once_settled(looks_of({})), ElementsAreArray(looks_of({})));

    ASSERT_NO_FATAL_FAILURE(collect_with_alt({kCrimson, kLeaf, kOcean}));

    const Looks expected = looks_of({{0, kCrimson}, {1, kLeaf}, {2, kOcean}});
    EXPECT_THAT(palette_once_settled(expected), ElementsAreArray(expected));
}

// A key let go while another window has the focus never reaches the program: losing the focus
// must count as letting go, or Alt would go on collecting whatever the pointer crosses.
TEST_F(PaletteTest, AltHeldWhileTheFocusLeavesCollectsNoMore) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const Rect inner = program->inner_rect();
    // A strip in which every column has a colour of its own, and an ordinary window below it.
    // Fewer columns than swatches: a palette filled up would collect no more either.
    constexpr int kColumns = 20;
    Image strip(kColumns, 20);
    auto column_color = [](int x) { return Rgb{static_cast<std::uint8_t>(60 + 4 * x), 120, 200}; };
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < kColumns; ++x) strip.set({x, y}, column_color(x));
    const Point strip_at{inner.x + inner.width + 60, inner.y + 100};
    auto shown = desktop->show_image_window(strip_at, strip);
    auto other = desktop->show_color_window({strip_at.x, inner.y + 300, 200, 100}, kWhite,
                                            WindowKind::managed);
    auto over_column = [&](int x) { return strip_at + Point{x, strip.height() / 2}; };
    auto filled = [&] {
        const Looks looks = palette_look(program->screenshot());
        return static_cast<int>(std::ranges::count_if(looks, [](auto& l) { return l != kEmpty; }));
    };

    ASSERT_TRUE(desktop->activate(window)) << "the program's window never got the focus";
    desktop->move_pointer(over_column(0));
    desktop->press_key(kAltL);
    ASSERT_TRUE(eventually([&] { return filled() == 1; })) << "Alt filled no swatch";
    ASSERT_TRUE(desktop->activate(other->window())) << "the other window never got the focus";
    desktop->release_key(kAltL);

    // The rows show each new colour on the tick that would also collect it. The program may
    // learn of the focus change a few ticks late, but Alt still taken for down would fill a
    // swatch at every column.
    const Point row = px(layout::Label_Color(0)).origin() + Point{2, 3};
    int still_collected = 0;
    int uncollected_in_a_row = 0;
    for (int x = 1; x < kColumns && uncollected_in_a_row < 3; ++x) {
        const int before = filled();
        desktop->move_pointer(over_column(x));
        ASSERT_TRUE(eventually([&] { return program->screenshot().at(row) == column_color(x); }))
            << "the rows never showed " << column_color(x);
        if (filled() > before) {
            ++still_collected;
            uncollected_in_a_row = 0;
        } else {
            ++uncollected_in_a_row;
        }
    }
    EXPECT_EQ(uncollected_in_a_row, 3)
        << "Alt let go elsewhere still collected " << still_collected << " colours";
}

TEST_F(PaletteTest, CollectedColoursAreWrittenAtCloseAndShownAgainByTheNextRun) {
    const Filled collected{{0, kCrimson}, {1, kLeaf}, {2, kOcean}};
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(collect_with_alt({kCrimson, kLeaf, kOcean}));
    ASSERT_THAT(palette_once_settled(looks_of(collected)), ElementsAreArray(looks_of(collected)));

    ASSERT_NO_FATAL_FAILURE(close_and_wait_for_exit());
    std::optional<std::string> written = program->read_file("ColorPalette.ini");
    ASSERT_TRUE(written) << "no ColorPalette.ini in " << program->dir().string();
    EXPECT_THAT(lines_of(*written), ElementsAreArray(file_lines_of(collected)));

    ASSERT_NO_FATAL_FAILURE(start_again_in_the_same_directory());
    EXPECT_THAT(palette_once_settled(looks_of(collected)), ElementsAreArray(looks_of(collected)));
}

TEST_F(PaletteTest, WorkingPaletteFileFillsOnlyTheSwatchesWhoseValueIsAColour) {
    const struct {
        const char* entry;  // nullptr: no entry for the slot
        std::string look;
    } slots[] = {
        {"255", hex({255, 0, 0})},
        {"16777215", hex(kWhite)},  // a white colour, not an empty slot
        {"0", hex({0, 0, 0})},
        {"x", kEmpty},
        {"", kEmpty},
        {nullptr, kEmpty},
        {"X", kEmpty},
        {"abc", kEmpty},
        {"-1", kEmpty},
        {"16777216", kEmpty},
        {"12.5", kEmpty},
        {"9999999999", kEmpty},
        {"65280", hex({0, 255, 0})},
    };
    std::vector<std::string> lines{"[ColorPalette]"};
    Looks expected(kSlots, kEmpty);
    int slot = 0;
    for (const auto& s : slots) {
        if (s.entry != nullptr) lines.push_back("Palette" + std::to_string(slot) + "=" + s.entry);
        expected[slot++] = s.look;
    }
    lines.push_back("Palette31=16711680");
    expected[31] = hex({0, 0, 255});
    program->write_file("ColorPalette.ini", text_of(lines));

    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_THAT(palette_once_settled(expected), ElementsAreArray(expected))
        << "from ColorPalette.ini:\n"
        << text_of(lines);
}

TEST_F(PaletteTest, ClickOnAFilledSwatchHoldsItsColourInTheRowsWithCopyButtonsShown) {
    write_working_palette({{0, kLeaf}});
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_THAT(palette_once_settled(looks_of({{0, kLeaf}})),
                ElementsAreArray(looks_of({{0, kLeaf}})));

    // Clicked on its border, so the pixel under the pointer is not the swatch's colour: only
    // the click can bring that colour into the rows.
    const Point on_border = px(layout::Label_Palette(0)).origin() + Point{0, 8};
    ASSERT_NE(program->screenshot().at(on_border), kLeaf);
    ASSERT_NO_FATAL_FAILURE(click(on_border));

    struct Probe {
        std::string name;
        Point at;
        Rgb expected;
    };
    std::vector<Probe> probes{{"Label_Hold", paper_of(layout::Label_Hold), kHoldOn}};
    for (int row = 0; row < 4; ++row) {
        probes.push_back({"Label_Color(" + std::to_string(row) + ")",
                          paper_of(layout::Label_Color(row)), kLeaf});
        probes.push_back(
            {"Label_Copy(" + std::to_string(row) + ")", paper_of(layout::Label_Copy(row)), kWhite});
    }
    Image shot;
    eventually([&] {
        shot = program->screenshot();
        return std::ranges::all_of(probes,
                                   [&](const Probe& p) { return shot.at(p.at) == p.expected; });
    });
    for (const Probe& p : probes) EXPECT_EQ(shot.at(p.at), p.expected) << p.name << " at " << p.at;
}

TEST_F(PaletteTest, InDragModeDropsSwapMoveAndClearSingleSwatches) {
    write_working_palette({{0, kCrimson}, {1, kLeaf}, {2, kOcean}});
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_THAT(palette_once_settled(looks_of({{0, kCrimson}, {1, kLeaf}, {2, kOcean}})),
                ElementsAreArray(looks_of({{0, kCrimson}, {1, kLeaf}, {2, kOcean}})));

    ASSERT_NO_FATAL_FAILURE(click(center_of(layout::Label_DragMode)));
    ASSERT_EQ(pixel_once_settled(paper_of(layout::Label_DragMode), kDragModeOn), kDragModeOn)
        << "DragMode did not turn red";

    // A step that changes nothing is followed by one that does: once that change shows, the
    // program has handled the quiet one too, and the palette proves it did nothing.
    using layout::Label_Palette;
    const struct {
        const char* what;
        Twips from;
        Twips to;
        Filled after;
    } steps[] = {
        {"swatch 0 dropped on swatch 1",
         Label_Palette(0),
         Label_Palette(1),
         {{0, kLeaf}, {1, kCrimson}, {2, kOcean}}},
        {"filled swatch 1 dropped on empty swatch 5",
         Label_Palette(1),
         Label_Palette(5),
         {{0, kLeaf}, {2, kOcean}, {5, kCrimson}}},
        {"a click on Clear",
         layout::Label_Clear,
         layout::Label_Clear,
         {{0, kLeaf}, {2, kOcean}, {5, kCrimson}}},
        {"Clear dropped on swatch 0",
         layout::Label_Clear,
         Label_Palette(0),
         {{0, kLeaf}, {2, kOcean}, {5, kCrimson}}},
        {"a click on swatch 5",
         Label_Palette(5),
         Label_Palette(5),
         {{0, kLeaf}, {2, kOcean}, {5, kCrimson}}},
        {"swatch 0 dropped on Hold",
         Label_Palette(0),
         layout::Label_Hold,
         {{0, kLeaf}, {2, kOcean}, {5, kCrimson}}},
        {"swatch 2 dropped on Clear",
         Label_Palette(2),
         layout::Label_Clear,
         {{0, kLeaf}, {5, kCrimson}}},
    };
    // The outline that follows a drag is a window above the others; after the drop it must go.
    const std::set<Window> before = popups(*desktop);
    const auto no_outline = [&] {
        const std::set<Window> now = popups(*desktop);
        return std::includes(before.begin(), before.end(), now.begin(), now.end());
    };
    for (const auto& step : steps) {
        ASSERT_NO_FATAL_FAILURE(drag(step.from, step.to));
        EXPECT_THAT(palette_once_settled(looks_of(step.after)),
                    ElementsAreArray(looks_of(step.after)))
            << "after " << step.what;
        ASSERT_TRUE(eventually(no_outline)) << "the outline still shows after " << step.what;
    }

    ASSERT_NO_FATAL_FAILURE(close_and_wait_for_exit());
    std::optional<std::string> written = program->read_file("ColorPalette.ini");
    ASSERT_TRUE(written) << "no ColorPalette.ini in " << program->dir().string();
    EXPECT_THAT(lines_of(*written), ElementsAreArray(file_lines_of({{0, kLeaf}, {5, kCrimson}})));
}

TEST_F(PaletteTest, SavedUnderATypedNameThenChosenFromTheListThenDeleted) {
    const Filled working{{0, kCrimson}, {1, kLeaf}, {2, kOcean}};
    write_working_palette(working);
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_THAT(palette_once_settled(looks_of(working)), ElementsAreArray(looks_of(working)));

    ASSERT_NO_FATAL_FAILURE(focus_name_field());
    type_text("mine");
    ASSERT_NO_FATAL_FAILURE(click(center_of(layout::Label_Save)));
    // The swatches empty only once the file is written.
    EXPECT_THAT(palette_once_settled(looks_of({})), ElementsAreArray(looks_of({}))) << "after Save";
    std::optional<std::string> saved = program->read_file("ColorPalette_mine.ini");
    ASSERT_TRUE(saved) << "no ColorPalette_mine.ini in " << program->dir().string();
    EXPECT_THAT(lines_of(*saved), ElementsAreArray(file_lines_of(working)));

    // The name field kept the focus: Down chooses the first entry of the list.
    ASSERT_TRUE(desktop->activate(window)) << "the program's window never got the focus";
    desktop->press_key(kDown);
    desktop->release_key(kDown);
    EXPECT_THAT(palette_once_settled(looks_of(working)), ElementsAreArray(looks_of(working)))
        << "after choosing \"mine\" from the list";

    ASSERT_NO_FATAL_FAILURE(click(center_of(layout::Label_Delete)));
    EXPECT_THAT(palette_once_settled(looks_of({})), ElementsAreArray(looks_of({})))
        << "after Delete";
    EXPECT_FALSE(fs::exists(program->dir() / "ColorPalette_mine.ini"));
}

TEST_F(PaletteTest, FilePlacedByHandIsListedWhateverTheLetterCaseOfItsName) {
    write_working_palette({{0, kCrimson}});
    program->write_file("colorpalette_Hand.INI", text_of(file_lines_of({{0, kLeaf}, {1, kOcean}})));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_THAT(palette_once_settled(looks_of({{0, kCrimson}})),
                ElementsAreArray(looks_of({{0, kCrimson}})));

    ASSERT_NO_FATAL_FAILURE(focus_name_field());
    desktop->press_key(kDown);
    desktop->release_key(kDown);
    EXPECT_THAT(palette_once_settled(looks_of({{0, kLeaf}, {1, kOcean}})),
                ElementsAreArray(looks_of({{0, kLeaf}, {1, kOcean}})))
        << "after choosing the first entry of the list";
}

// The longest name there is room for: a file name of 255 bytes, and on Windows a path of 259
// characters (Wine sees the program's directory on its drive Z:).
TEST_F(PaletteTest, LongestNameThereIsRoomForIsSaved) {
    const Filled working{{0, kOcean}};
    write_working_palette(working);
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_THAT(palette_once_settled(looks_of(working)), ElementsAreArray(looks_of(working)));

    const std::size_t affixes = std::strlen("ColorPalette_.ini");
    const std::size_t room =
        program->is_wine() ? 259 - std::strlen("Z:\\") - program->dir().string().size() - affixes
                           : 255 - affixes;
    const std::string name(std::min<std::size_t>(room, 255 - affixes), 'n');
    ASSERT_NO_FATAL_FAILURE(focus_name_field());
    type_text(name);
    ASSERT_NO_FATAL_FAILURE(click(center_of(layout::Label_Save)));
    std::optional<std::string> saved;
    if (program->is_wine()) {
        // Beside the test's directory such a name passes the longest path Windows takes.
        EXPECT_THAT(palette_once_settled(looks_of(working)), ElementsAreArray(looks_of(working)))
            << "after Save";
        saved = program->read_file("ColorPalette_" + name + ".ini");
        EXPECT_FALSE(saved) << "a path Windows cannot take was written";
        return;
    }
    EXPECT_THAT(palette_once_settled(looks_of({})), ElementsAreArray(looks_of({}))) << "after Save";
    saved = program->read_file("ColorPalette_" + name + ".ini");
    ASSERT_TRUE(saved) << "no file of 255 bytes' name in " << program->dir().string();
    EXPECT_THAT(lines_of(*saved), ElementsAreArray(file_lines_of(working)));
}

// Whether the strip just above the name box differs between two screenshots: the palette's
// header lies there, and a notice over it.
bool strip_above_name_box_differs(const Image& a, const Image& b) {
    const Rect box = px(layout::Combo_Pallette);
    for (int y = box.y - 16; y < box.y - 2; ++y)
        for (int x = box.x; x < box.x + box.width; ++x)
            if (a.at({x, y}) != b.at({x, y})) return true;
    return false;
}

// A refused Save says why at once beside the name box while the pointer stays on Save, which
// is nowhere near it, and the notice goes by itself a few seconds later.
TEST_F(PaletteTest, RefusedSaveSaysWhyAtOnceAndTheNoticeGoesLater) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(focus_name_field());
    type_text("a/b");
    const Image before = program->screenshot();
    ASSERT_NO_FATAL_FAILURE(click(center_of(layout::Label_Save)));

    Image shown;
    EXPECT_TRUE(eventually(
        [&] {
            shown = program->screenshot();
            return strip_above_name_box_differs(shown, before);
        },
        std::chrono::seconds(1)))
        << "no notice above the name box within a second of the click";
    shown.save_ppm(temp->file("notice.ppm"));
    EXPECT_TRUE(eventually([&] {
        return !strip_above_name_box_differs(program->screenshot(), before);
    })) << "the notice stays";
}

struct RefusedName {
    const char* label;
    std::string name;
};

void PrintTo(const RefusedName& refused, std::ostream* out) {
    *out << refused.label;
}

class PaletteRefusedNameTest : public PaletteTest,
                               public ::testing::WithParamInterface<RefusedName> {};

// A name too long for the file system names nothing there.
bool names_an_existing_file(const fs::path& place) {
    std::error_code too_long;
    return fs::exists(place, too_long);
}

// Places a program that took the name for a path might write to.
std::vector<fs::path> stray_places(const std::string& name, const fs::path& program_dir) {
    const std::string leaf = fs::path(name).filename().string();
    std::vector<fs::path> places;
    if (leaf.empty()) return places;
    for (const fs::path& dir :
         {program_dir.parent_path(), fs::temp_directory_path(), fs::current_path()})
        for (const std::string& file : {leaf, leaf + ".ini", "ColorPalette_" + leaf + ".ini"})
            places.push_back(dir / file);
    return places;
}

TEST_P(PaletteRefusedNameTest, SaveWritesNothingAnywhereAndKeepsTheSwatches) {
    const Filled working{{0, kCrimson}, {1, kLeaf}};
    write_working_palette(working);
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_THAT(palette_once_settled(looks_of(working)), ElementsAreArray(looks_of(working)));

    const std::set<std::string> program_dir_before = tree_of(program->dir());
    const std::set<std::string> parent_before = entries_of(program->dir().parent_path());
    std::vector<fs::path> strays_before_save;
    for (const fs::path& place : stray_places(GetParam().name, program->dir()))
        if (!names_an_existing_file(place)) strays_before_save.push_back(place);

    ASSERT_NO_FATAL_FAILURE(focus_name_field());
    type_text(GetParam().name);
    ASSERT_NO_FATAL_FAILURE(click(center_of(layout::Label_Save)));
    // Hold turning orange shows the program has handled the Save before it.
    ASSERT_NO_FATAL_FAILURE(click(center_of(layout::Label_Hold)));
    ASSERT_EQ(pixel_once_settled(paper_of(layout::Label_Hold), kHoldOn), kHoldOn);

    EXPECT_THAT(palette_once_settled(looks_of(working)), ElementsAreArray(looks_of(working)));
    EXPECT_THAT(tree_of(program->dir()), ElementsAreArray(program_dir_before));
    EXPECT_THAT(entries_of(program->dir().parent_path()), ElementsAreArray(parent_before));
    for (const fs::path& place : strays_before_save)
        EXPECT_FALSE(names_an_existing_file(place)) << place.string() << " appeared";
}

std::string name_of(const ::testing::TestParamInfo<RefusedName>& refused) {
    return refused.param.label;
}

INSTANTIATE_TEST_SUITE_P(
    Palette, PaletteRefusedNameTest,
    ::testing::Values(RefusedName{"UpAndOver", "../x"}, RefusedName{"Slash", "a/b"},
                      RefusedName{"Colon", "c:d"}, RefusedName{"BlanksOnly", "   "},
                      // With its prefix and extension the file name would be 256 bytes long.
                      RefusedName{"FileNameOver255Bytes", std::string(239, 'n')}),
    name_of);

}  // namespace
}  // namespace zephalin::e2e
