/*
 * Sets up, runs and tears down a desktop test: SetUp builds a temporary directory, an X server and
 * a program object on top of each other, launch starts the program and polls until its window is
 * painted, and TearDown undoes them in reverse. A listener shared by the tests is pointed at the
 * current server in between, so that a failed check leaves a screenshot in the directory. The
 * helpers put coloured windows beside the program and poll its screenshot, so launch must come
 * before them.
 */
#include "tests/e2e/fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>

#include "tests/e2e/layout.h"

namespace zephalin::e2e {

namespace {

// Saves the screen as it is at a test's first failed check: by the end of the test its
// fixture windows are gone.
class ScreenshotAtFirstFailure : public ::testing::EmptyTestEventListener {
  public:
    static ScreenshotAtFirstFailure& instance() {
        static ScreenshotAtFirstFailure* installed = [] {
            // Appended once, at the first call; later tests only point it at their own server with
            // watch().
            auto* listener = new ScreenshotAtFirstFailure;  // the listener list owns it
            ::testing::UnitTest::GetInstance()->listeners().Append(listener);
            return listener;
        }();
        return *installed;
    }
    void watch(XServer* server, std::filesystem::path file) {
        server_ = server;
        file_ = std::move(file);
    }
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        // The file doubles as the "already taken" mark: once it exists, later failures in the same
        // test leave the first picture alone.
        if (!result.failed() || server_ == nullptr || std::filesystem::exists(file_)) return;
        try {
            server_->desktop().screenshot().save_ppm(file_);
        } catch (const std::exception& e) {
            std::cerr << "No screenshot: " << e.what() << "\n";
        }
    }

  private:
    // Borrowed from the running test, and null between tests.
    XServer* server_ = nullptr;
    std::filesystem::path file_;
};

constexpr const char* kScreenshot = "failure.ppm";

// The coloured header strips and their toggles, as every start shows them.
bool shows_its_strips(const Desktop& desktop, const Image& shot) {
    const struct {
        Twips place;
        std::uint32_t color_value;
    } strips[] = {
        {layout::Label_Color_Label, 0x00C0C0FF},    {layout::Label_Color_ONOFF, 0x008080FF},
        {layout::Label_Pallette_Label, 0x00C0FFC0}, {layout::Label_Pallette_ONOFF, 0x0080FF80},
        {layout::Label_Image_Label, 0x00FFC0C0},    {layout::Label_Image_ONOFF, 0x00FF8080},
    };
    return std::ranges::all_of(strips, [&](const auto& strip) {
        // Inside the border, clear of the centred caption.
        const Point probe = px(strip.place).origin() + Point{2, 3};
        // The bounds check comes first, so a probe outside the shot counts as a strip not shown
        // and is never read.
        return shot.contains(probe) &&
               desktop.could_show(shot.at(probe), Rgb::from_color_value(strip.color_value));
    });
}

}  // namespace

void DesktopTest::SetUp() {
    // Xorg reads a configuration file of the test's own only when run by root.
    if ((screen_setup.monitor_left_of_primary || screen_setup.resizable) && geteuid() != 0)
        GTEST_SKIP() << "two monitors and a resizable screen need Xorg, which takes the test's "
                        "layout only from root";
    temp = std::make_unique<TempDir>("zephalin-e2e");
    server = std::make_unique<XServer>(temp->path(), screen_setup);
    layout_dpi() = screen_setup.dpi;
    desktop = &server->desktop();
    program = std::make_unique<Program>(temp->file("program"), temp->path());
    // Last, since it needs both the server and the directory; a failure before this point takes no
    // screenshot.
    ScreenshotAtFirstFailure::instance().watch(server.get(), temp->file(kScreenshot));
}

void DesktopTest::TearDown() {
    // These windows use the server's display, so they go while it is still open.
    fixture_windows.clear();
    // The listener outlives the test and must not keep a pointer to a server about to be
    // destroyed.
    ScreenshotAtFirstFailure::instance().watch(nullptr, {});
    // Comes before the resets because the report describes the program. A skipped SetUp leaves
    // temp null, yet TearDown still runs.
    if (HasFailure() && temp) report_failure(*temp, program.get());
    program.reset();
    server.reset();
}

// A failed ASSERT returns from launch alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
// the test too.
void DesktopTest::launch() {
    program->start(*server);
    std::optional<Window> found = program->wait_for_window();
    ASSERT_TRUE(found) << "no window titled \"" << Program::kTitle << "\" appeared; "
                       << program->describe();
    window = *found;
    ASSERT_TRUE(eventually([&] { return !program->screenshot().uniform(); }))
        << "the window was never painted; " << program->describe();
    // A Win32 window paints control by control, over a tenth of a second under Wine: until
    // its strips show, what a test reads may be the black of a control not drawn yet.
    if (program->is_wine()) {
        ASSERT_TRUE(eventually([&] { return shows_its_strips(*desktop, program->screenshot()); }))
            << "the window's strips never all showed; " << program->describe();
    }
}

std::vector<Point> DesktopTest::show_colors_beside(const std::vector<Rgb>& colors) {
    const Rect inner = program->inner_rect();
    std::vector<Point> centres;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // With the inner area at x 100 and 300 wide, the first window starts at 460 and the second
        // at 580, leaving 20 pixels between them.
        const Rect area{inner.x + inner.width + 60 + 120 * static_cast<int>(i), inner.y + 100, 100,
                        100};
        EXPECT_LE(area.x + area.width, desktop->screen_size().width)
            << "no room for the colour windows beside the program at " << inner;
        fixture_windows.push_back(desktop->show_color_window(area, colors[i]));
        centres.push_back(area.center());
    }
    return centres;
}

void DesktopTest::add_with_alt(Rgb color, int slot) {
    const std::vector<Point> centres = show_colors_beside({color});
    ASSERT_TRUE(desktop->activate(window)) << "the program's window never got the focus";
    desktop->move_pointer(centres[0]);
    desktop->press_key(kAltL);
    const Point swatch = px(layout::Label_Palette(slot)).center();
    const bool added = eventually([&] { return program->screenshot().at(swatch) == color; });
    // Released before the check, as a failed ASSERT returns at once and would leave Alt held down.
    desktop->release_key(kAltL);
    ASSERT_TRUE(added) << "Alt over " << color << " filled no swatch " << slot;
}

std::string dpi_name(const ::testing::TestParamInfo<int>& info) {
    return "Dpi" + std::to_string(info.param);
}

void report_failure(TempDir& temp, const Program* program) {
    // Marks the directory to be kept before its path is printed.
    temp.keep();
    std::cerr << "Kept the test's files in " << temp.path() << "\n";
    if (std::filesystem::exists(temp.file(kScreenshot)))
        std::cerr << "Screenshot at the first failure: " << temp.file(kScreenshot) << "\n";
    if (program) std::cerr << program->describe() << "\n";
}

}  // namespace zephalin::e2e
