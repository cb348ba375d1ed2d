// Without any of the window's own faces installed, every caption still shows whole: the
// fallback face is made small enough for the widest notation, "rgb(100%,100%,100%)".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"
#include "tests/e2e/palette_list.h"

namespace zephalin::e2e {
namespace {

constexpr Rgb kWhite{255, 255, 255};

// Neither side column inside the border holds anything but the label's paper: a caption cut
// off at either end would reach into both.
bool caption_inside(const Image& shot, Rect label) {
    const Rgb paper = shot.at({label.x + 1, label.y + 1});
    bool inked = false;
    for (int y = label.y + 1; y < label.y + label.height - 1; ++y) {
        if (shot.at({label.x + 1, y}) != paper || shot.at({label.x + label.width - 2, y}) != paper)
            return false;
        for (int x = label.x + 2; x < label.x + label.width - 2; ++x)
            inked = inked || shot.at({x, y}) != paper;
    }
    return inked;
}

class FontsTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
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
        fixtures_.clear();
        DesktopTest::TearDown();
    }
    std::vector<std::unique_ptr<FixtureWindow>> fixtures_;
};

TEST_F(FontsTest, WithoutTheWindowsFacesEveryCaptionShowsWhole) {
    ASSERT_NO_FATAL_FAILURE(launch());
    // White under the pointer: the widest notation, "rgb(100%,100%,100%)", in row 2.
    const Rect inner = program->inner_rect();
    const Rect area{inner.x + inner.width + 60, inner.y + 100, 100, 100};
    fixtures_.push_back(desktop->show_color_window(area, kWhite));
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

}  // namespace
}  // namespace zephalin::e2e
