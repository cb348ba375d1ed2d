// A test with an X server, a window manager and a program directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace zephalin::e2e {

class DesktopTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the program and waits until its window is on screen and painted:
    // ASSERT_NO_FATAL_FAILURE(launch()).
    void launch();
    // Override-redirect windows to the right of the program, one per colour; their centres.
    std::vector<Point> show_colors_beside(const std::vector<Rgb>& colors);
    // Alt held over a window of that colour beside the program until the swatch shows it:
    // ASSERT_NO_FATAL_FAILURE(add_with_alt(color, slot)).
    void add_with_alt(Rgb color, int slot);

    // What the test's X server is like; a fixture changes it before SetUp.
    ScreenSetup screen_setup;
    std::unique_ptr<TempDir> temp;
    std::unique_ptr<XServer> server;
    Desktop* desktop = nullptr;
    std::unique_ptr<Program> program;
    Window window = kNoWindow;
    // Gone at the end of the test, while their display is still open.
    std::vector<std::unique_ptr<FixtureWindow>> fixture_windows;
};

// A desktop test run at each resolution the program is proven at: the rounding of twips to
// pixels shows at 144 dpi (a twip is a tenth of a pixel there), never at 96.
template <class Test>
class AtEachDpi : public Test, public ::testing::WithParamInterface<int> {
  protected:
    AtEachDpi() { this->screen_setup.dpi = GetParam(); }
};
inline constexpr int kTestedDpis[] = {96, 144};
std::string dpi_name(const ::testing::TestParamInfo<int>& info);

// On failure: keeps the test's files and prints where they are, with the screenshot taken at
// the first failed check and what the program printed.
void report_failure(TempDir& temp, const Program* program);

}  // namespace zephalin::e2e
