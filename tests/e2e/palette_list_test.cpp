// The list of saved palettes as a user meets it: in the order a file manager shows whatever
// order the file system keeps, and a Save the program refuses says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"
#include "tests/e2e/palette_list.h"

namespace zephalin::e2e {
namespace {

using ::testing::ElementsAreArray;

namespace fs = std::filesystem;

class PaletteListTest : public DesktopTest {
  protected:
    Point field_point() const {
        const Rect field = px(layout::Combo_Pallette);
        return {field.x + 10, field.y + field.height / 2};
    }
    void click(Point inner) { click_and_release(*program, *desktop, inner); }
    // The click puts the focus on the field inside the window, and activate gives the window the
    // keyboard; typing needs both.
    void focus_name_field() {
        click(field_point());
        ASSERT_TRUE(desktop->activate(window)) << "the program's window never got the focus";
    }
};

// Letters without regard to case and then to accents, numbers by value.
TEST_F(PaletteListTest, NamesSavedInAScrambledOrderAreListedAsAFileManagerListsThem) {
    const std::vector<std::string> created{"b10",    "Zebra",  "b9",     "\u00C9clair",
                                           "apfel",  "Delta",  "Alpha",  "\u00C4rger",
                                           "alpha2", "eclair", "charlie"};
    const std::vector<std::string> listed{"Alpha",  "alpha2",      "apfel",   "\u00C4rger",
                                          "b9",     "b10",         "charlie", "Delta",
                                          "eclair", "\u00C9clair", "Zebra"};
    const PaletteFiles files(created);
    files.write_into(*program);
    ASSERT_NO_FATAL_FAILURE(launch());

    EXPECT_THAT(files.step_through_list(*program, *desktop, window), ElementsAreArray(listed));
}

// The tip shows at once, with the pointer left on Save, and the next key takes it away.
TEST_F(PaletteListTest, RefusedSaveSoundsTheAlertSelectsTheNameAndTipsWhatANameCannotHold) {
    BellWatch bell(server->display_name());
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(focus_name_field());
    type_text(*desktop, "What?");
    const std::set<Window> before = popups(*desktop);
    const auto tip_shows = [&] {
        for (const Window shown : popups(*desktop))
            if (!before.contains(shown)) return true;
        return false;
    };
    ASSERT_NO_FATAL_FAILURE(click(px(layout::Label_Save).center()));
    EXPECT_TRUE(eventually([&] { return bell.rang(); })) << "no alert sounded";
    EXPECT_TRUE(eventually(tip_shows, std::chrono::seconds(1)))
        << "no tip within a second of the refusal";

    // What is typed now replaces the refused name, and the first key takes the tip away.
    ASSERT_TRUE(desktop->activate(window)) << "the program's window never got the focus";
    type_text(*desktop, "ok");
    EXPECT_TRUE(eventually([&] { return !tip_shows(); })) << "the tip stays after a key";
    ASSERT_NO_FATAL_FAILURE(click(px(layout::Label_Save).center()));
    EXPECT_TRUE(eventually([&] { return fs::exists(program->dir() / "ColorPalette_ok.ini"); }))
        << "Save after typing over the refused name wrote no ColorPalette_ok.ini";
}

// Silence cannot be waited for, so a later action with a visible result marks the point at which a
// bell would already have been rung.
TEST_F(PaletteListTest, SaveWithAnEmptyNameStaysSilent) {
    BellWatch bell(server->display_name());
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(click(px(layout::Label_Save).center()));
    // Hold turning orange shows the program has handled the Save before it.
    ASSERT_NO_FATAL_FAILURE(click(px(layout::Label_Hold).center()));
    // Red is the low byte, so this is Rgb{255, 128, 0}.
    constexpr Rgb kHoldOn = Rgb::from_color_value(0x000080FF);
    ASSERT_TRUE(eventually([&] {
        // Near the label's corner, off its border and clear of the caption, where the back colour
        // shows.
        return program->screenshot().at(px(layout::Label_Hold).origin() + Point{2, 3}) == kHoldOn;
    }));
    // One look is enough here; polling would only delay a pass.
    EXPECT_FALSE(bell.rang());
}

}  // namespace
}  // namespace zephalin::e2e
