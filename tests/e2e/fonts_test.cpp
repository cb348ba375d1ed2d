// Every caption shows whole in its control: with the faces the window asks for at each
// resolution, and without any of them, where the fallback face is made small enough for the
// widest notation, "rgb(100%,100%,100%)".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"
#include "tests/e2e/palette_list.h"

namespace zephalin::e2e {
namespace {

constexpr Rgb kWhite{255, 255, 255};

// How far inside a label's place its paper surely begins: past its one-pixel border at 96 dpi.
// At 144 a backend that lays out at a scale of 1.5 draws the border up to two pixels wide and
// up to a pixel off the place the model's rounding gives.
int border_allowance() {
    return layout_dpi() % 96 == 0 ? layout_dpi() / 96 : layout_dpi() / 96 + 2;
}

// Neither side column inside the border holds anything but the label's paper: a caption cut
// off at either end would reach into both.
bool caption_inside(const Image& shot, Rect label) {
    const Rect paper_area = label.inset(border_allowance());
    const Rgb paper = shot.at(paper_area.origin());
    const int left = paper_area.x;
    const int right = paper_area.x + paper_area.width - 1;
    bool inked = false;
    for (int y = paper_area.y; y < paper_area.y + paper_area.height; ++y) {
        if (shot.at({left, y}) != paper || shot.at({right, y}) != paper) return false;
        for (int x = left + 1; x < right; ++x) inked = inked || shot.at({x, y}) != paper;
    }
    return inked;
}

class CaptionsTest : public DesktopTest {
  protected:
    void expect_every_caption_whole();
};

void CaptionsTest::expect_every_caption_whole() {
    ASSERT_NO_FATAL_FAILURE(launch());
    // White under the pointer: the widest notation, "rgb(100%,100%,100%)", in row 2.
    const Rect inner = program->inner_rect();
    const Rect area{inner.x + inner.width + 60, inner.y + 100, 100, 100};
    fixture_windows.push_back(desktop->show_color_window(area, kWhite));
    desktop->move_pointer(area.center());
    const Rect row2 = px(layout::Label_Color(2));
    ASSERT_TRUE(eventually([&] {
        return program->screenshot().at(row2.origin() + Point{2, 2}) == kWhite;
    })) << "the rows never showed white";
    // Hold shows the Copy buttons, and the rows make room for them.
    click_and_release(*program, *desktop, px(layout::Label_Hold).center());
    const auto held_row = [](int row) {
        Twips place = layout::Label_Color(row);
        place.width = 2115;
        return place;
    };
    // A panel's header up to its fold button, which lies over the header's right end.
    const auto header = [](Twips place) {
        place.width = layout::Label_Color_ONOFF.left;
        return place;
    };

    struct Caption {
        const char* name;
        Twips place;
    };
    const Caption captions[] = {
        {"Label_Color(0)", held_row(0)},
        {"Label_Color(1)", held_row(1)},
        {"Label_Color(2)", held_row(2)},
        {"Label_Copy(0)", layout::Label_Copy(0)},
        {"Label_Copy(2)", layout::Label_Copy(2)},
        {"Label_Save", layout::Label_Save},
        {"Label_Delete", layout::Label_Delete},
        {"Label_Hold", layout::Label_Hold},
        {"Label_DragMode", layout::Label_DragMode},
        {"Label_Clear", layout::Label_Clear},
        {"Label2", layout::Label2},
        {"Label_Color_Label", header(layout::Label_Color_Label)},
        {"Label_Pallette_Label", header(layout::Label_Pallette_Label)},
        {"Label_Image_Label", header(layout::Label_Image_Label)},
        {"Label_Velnor", layout::Label_Velnor},
    };
    Image shot;
    eventually([&] {
        shot = program->screenshot();
        for (const Caption& caption : captions)
            if (!caption_inside(shot, px(caption.place))) return false;
        return true;
    });
    for (const Caption& caption : captions)
        EXPECT_TRUE(caption_inside(shot, px(caption.place)))
            << caption.name << " at " << px(caption.place) << " is cut or empty";
    if (HasFailure()) shot.save_ppm(std::filesystem::path(temp->path()) / "window.ppm");
}

using CaptionsAtEachDpiTest = AtEachDpi<CaptionsTest>;

TEST_P(CaptionsAtEachDpiTest, EveryCaptionShowsWhole) {
    expect_every_caption_whole();
}

INSTANTIATE_TEST_SUITE_P(Resolutions, CaptionsAtEachDpiTest, ::testing::ValuesIn(kTestedDpis),
                         dpi_name);

// The first line of the box from the top that holds ink: some pixel of its middle that is not
// the paper, in a line that is not all ink (a border); the box's height when there is none.
int first_inked_line(const Image& shot, Rect box, Rgb paper) {
    const int left = box.x + box.width / 10;
    const int right = box.x + box.width - box.width / 10;
    for (int y = box.y; y < box.y + box.height; ++y) {
        int inked = 0;
        for (int x = left; x < right; ++x) inked += shot.at({x, y}) != paper ? 1 : 0;
        if (inked > 0 && inked < right - left) return y - box.y;
    }
    return box.height;
}

// How far above the capitals the accents of IPA Gothic reach, uncut: two lines as Qt draws
// them at 96 and 144 dpi and as Wine does at 144, one line as Wine does at 96.
int accent_lines(const Program& program) {
    return program.is_wine() && layout_dpi() < 144 ? 1 : 2;
}

constexpr const char* kAccented = "\u00C5\u00C9\u00CE \u00D6gr\u00F6\u00DF";
constexpr const char* kPlain = "AEI Ogr\u00F6\u00DF";

class AccentsTest : public CaptionsTest, public ::testing::WithParamInterface<int> {
  protected:
    AccentsTest() { screen_setup.dpi = GetParam(); }
};

// The colour name row, 17 pixels high at 96 dpi, shows accents on capitals whole.
TEST_P(AccentsTest, AccentedCapitalsShowWholeInTheNameRow) {
    constexpr Rgb kAccentedColor{255, 128, 64};
    constexpr Rgb kPlainColor{255, 128, 65};
    program->write_file("ColorName.ini", std::string("[ColorName]\r\n#ff8040=") + kAccented +
                                             "\r\n#ff8041=" + kPlain + "\r\n");
    ASSERT_NO_FATAL_FAILURE(launch());
    const Rect inner = program->inner_rect();
    int tops[2] = {};
    int i = 0;
    for (const Rgb color : {kAccentedColor, kPlainColor}) {
        const Rect area{inner.x + inner.width + 60 + 120 * i, inner.y + 100, 100, 100};
        fixture_windows.push_back(desktop->show_color_window(area, color));
        desktop->move_pointer(area.center());
        const Rect row = px(layout::Label_Color(3));
        Image shot;
        ASSERT_TRUE(eventually([&] {
            shot = program->screenshot();
            return shot.at(row.origin() + Point{3, row.height / 2}) == color &&
                   first_inked_line(shot, row, color) < row.height;
        })) << "the name row never showed a name on "
            << color;
        tops[i] = first_inked_line(shot, row, color);
        shot.save_ppm(std::filesystem::path(temp->path()) / ("row" + std::to_string(i) + ".ppm"));
        ++i;
    }
    EXPECT_GE(tops[1] - tops[0], accent_lines(*program))
        << "the accents of \"" << kAccented << "\" begin on line " << tops[0] << " of the row, "
        << "the capitals of \"" << kPlain << "\" on line " << tops[1];
}

// Text on a light list: its letters' edges are grey, paper and selection are near white.
bool inked(Rgb c) {
    return c.r + c.g + c.b < 600;
}

// The lines of the area that hold text, in runs: one run for each line of text. A line inked
// all across is a frame, no text.
std::vector<Rect> text_runs(const Image& shot, Rect area) {
    std::vector<Rect> runs;
    for (int y = area.y; y < area.y + area.height; ++y) {
        int left = -1;
        int right = -1;
        int count = 0;
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (!inked(shot.at({x, y}))) continue;
            ++count;
            if (left < 0) left = x;
            right = x;
        }
        if (left < 0 || count * 10 >= area.width * 9) continue;
        if (!runs.empty() && runs.back().y + runs.back().height == y) {
            Rect& run = runs.back();
            const int run_right = std::max(run.x + run.width, right + 1);
            run.x = std::min(run.x, left);
            run.width = run_right - run.x;
            ++run.height;
        } else {
            runs.push_back({left, y, right + 1 - left, 1});
        }
    }
    return runs;
}

// The first line of the columns [from, to) of a run of text that holds ink.
int first_inked_line_of(const Image& shot, Rect run, int from, int to) {
    for (int y = run.y; y < run.y + run.height; ++y)
        for (int x = from; x < to; ++x)
            if (inked(shot.at({x, y}))) return y;
    return run.y + run.height;
}

// The open list shows "ÅRGER" with its accent whole: in its own line of the list, the Å's ink
// starts above that of "RGER" by as much as the face's accents reach.
TEST_P(AccentsTest, AccentedCapitalsShowWholeInTheOpenList) {
    PaletteFiles({"ARGER", "\u00C5RGER"}).write_into(*program);
    ASSERT_NO_FATAL_FAILURE(launch());
    const Rect box = px(layout::Combo_Pallette);
    // The list is painted once it covers Save's left border.
    const Rect save = px(layout::Label_Save);
    const Point save_border{save.x, save.y + save.height / 2};
    const Rgb border = program->screenshot().at(save_border);
    // The first click may only give the window the focus.
    const std::set<Window> before = popups(*desktop);
    const auto list_shows = [&] { return popups(*desktop).size() > before.size(); };
    for (int attempt = 0; attempt < 3 && !list_shows(); ++attempt) {
        click_and_release(*program, *desktop, {box.x + box.width - 5, box.y + box.height / 2});
        eventually(list_shows, std::chrono::seconds(2));
    }
    ASSERT_TRUE(list_shows()) << "the list never opened";
    // Below the box, clear of the list's frame; the second line of text is "ÅRGER".
    const Rect list{box.x + 3, box.y + box.height + 1, box.width / 2, box.height * 3};
    Image shot;
    std::vector<Rect> runs;
    ASSERT_TRUE(eventually([&] {
        shot = program->screenshot();
        runs = text_runs(shot, list);
        return shot.at(save_border) != border && runs.size() >= 2;
    })) << "the list never showed two names";
    shot.save_ppm(std::filesystem::path(temp->path()) / "list.ppm");
    const Rect accented = runs[1];
    const int letter = layout_dpi() * 6 / 96;  // half an em, one letter of the face
    const int accent_top = first_inked_line_of(shot, accented, accented.x, accented.x + letter);
    const int caps_top =
        first_inked_line_of(shot, accented, accented.x + letter + 1, accented.x + accented.width);
    EXPECT_GE(caps_top - accent_top, accent_lines(*program))
        << "in the list the accent of \u00C5 begins on line " << accent_top << ", RGER on line "
        << caps_top;
}

INSTANTIATE_TEST_SUITE_P(Resolutions, AccentsTest, ::testing::ValuesIn(kTestedDpis), dpi_name);

class FontsTest : public CaptionsTest {
  protected:
    void SetUp() override {
        CaptionsTest::SetUp();
        // Only DejaVu: none of the half-width Japanese faces the window asks for.
        const std::filesystem::path config = std::filesystem::path(temp->path()) / "fonts.conf";
        std::ofstream(config) << "<?xml version=\"1.0\"?>\n"
                                 "<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                                 "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                                 "  <cachedir>"
                              << (std::filesystem::path(temp->path()) / "fontconfig-cache").string()
                              << "</cachedir>\n</fontconfig>\n";
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("FONTCONFIG_FILE");
        CaptionsTest::TearDown();
    }
};

TEST_F(FontsTest, WithoutTheWindowsFacesEveryCaptionShowsWhole) {
    expect_every_caption_whole();
}

}  // namespace
}  // namespace zephalin::e2e
