// The program's services put together from one OS's parts: each call reaches its own part.
#include "platform/composed_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/place_screen.h"
#include "tests/support/temp_dir.h"

namespace zephalin::platform {
namespace {

using testing::PlaceScreen;

// Another system's rules, so that none of them can come from anywhere but here.
class RecordingSystem final : public System {
  public:
    // Keeps the arguments of one call in full, so that a swapped or dropped one shows.
    struct Placement {
        Hwnd window, insert_after;
        std::int32_t x, y, cx, cy;
        std::uint32_t flags;
    };
    std::vector<Placement> placements;
    std::vector<std::uint32_t> sleeps;
    int beeps = 0;
    std::vector<std::string> reports;

    bool SetWindowPos(Hwnd window, Hwnd insert_after, std::int32_t x, std::int32_t y,
                      std::int32_t cx, std::int32_t cy, std::uint32_t flags) override {
        placements.push_back({window, insert_after, x, y, cx, cy, flags});
        // Refuses window 0, which lets a test see both results come back through the composed
        // services.
        return window != 0;
    }
    void Sleep(std::uint32_t milliseconds) override { sleeps.push_back(milliseconds); }
    void MessageBeep() override { ++beeps; }
    // Copies the text, since a view need not outlive the call.
    void report(std::string_view message) override { reports.emplace_back(message); }
    char path_separator() const override { return '|'; }
    std::size_t max_path_length() const override { return 77; }
};

class ComposedServicesTest : public ::testing::Test {
  protected:
    PlaceScreen screen;
    KeyLatch keys;
    RecordingSystem system;
    testing::TempDir directory;
    // Needs the directory's path, so directory has to be declared above it.
    FileServices files{directory.path()};
    // Built last, on the four parts above. The tests act on a part and look through services, or
    // the other way round.
    ComposedServices services{screen, keys, system, files};
};

TEST_F(ComposedServicesTest, TheScreenCallsReadTheScreenPart) {
    Point at;
    ASSERT_TRUE(services.GetCursorPos(at));
    EXPECT_EQ(at.x, 150);
    EXPECT_EQ(at.y, 260);
    const Hwnd under = services.WindowFromPoint(at);
    Rect rect;
    ASSERT_TRUE(services.GetWindowRect(under, rect));
    EXPECT_EQ(rect.right, 300);
    const Hdc window_dc = services.GetWindowDC(under);
    // A pixel's value is its place on the screen, x << 12 | y. Asking the window for (5, 6) gives
    // 105 and 206, so the window's corner at (100, 200) has been added.
    EXPECT_EQ(services.GetPixel(window_dc, 5, 6), 105 << 12 | 206);
    // The device context goes back together with the window it came from; 1 means released.
    EXPECT_EQ(services.ReleaseDC(under, window_dc), 1);

    const Hwnd desktop = services.GetDesktopWindow();
    EXPECT_EQ(desktop, PlaceScreen::kDesktop);
    const Hdc screen_dc = services.GetDC(desktop);
    // The desktop starts at (0, 0), so the same coding gives 40 and 50 unshifted.
    EXPECT_EQ(services.GetPixel(screen_dc, 40, 50), 40 << 12 | 50);
    // Room for the 2 by 2 pixels that the surface below claims to have.
    std::int32_t pixels[4] = {};
    ASSERT_TRUE(services.BitBlt({pixels, 2, 2}, 0, 0, 2, 2, screen_dc, 30, 31, SRCCOPY));
    // Must hold before copies[0] is read. The source place 30, 31 differs from the target place 0,
    // 0, so the two cannot be mixed up unnoticed.
    ASSERT_EQ(screen.copies.size(), 1U);
    EXPECT_EQ(screen.copies[0].src_x, 30);
    EXPECT_EQ(screen.copies[0].src_y, 31);
}

TEST_F(ComposedServicesTest, KeysAreTheOnesTheWindowSaw) {
    // Only the latch is told about the key; the answers below can come from nowhere else.
    keys.key_changed(VK_MENU, true);
    // A key that is down gives a negative state, as its high bit is set. Escape, which was not
    // reported, stays at zero or above.
    EXPECT_LT(services.GetKeyState(VK_MENU), 0);
    EXPECT_TRUE(services.key_presses(VK_MENU).down);
    EXPECT_EQ(services.key_presses(VK_MENU).latest, 1U);
    EXPECT_GE(services.GetKeyState(VK_ESCAPE), 0);
}

TEST_F(ComposedServicesTest, PlacesPausesTheBellReportsAndPathsAreTheSystems) {
    // The numbers differ from one another, so arguments passed on in the wrong order would fail
    // below.
    EXPECT_TRUE(services.SetWindowPos(9, HWND_TOPMOST, 1, 2, 3, 4, SWP_SHOWWINDOW));
    // The refusal must come back as false, yet the call still reaches the system and is recorded,
    // which makes two placements.
    EXPECT_FALSE(services.SetWindowPos(0, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE));
    ASSERT_EQ(system.placements.size(), 2U);
    const RecordingSystem::Placement& first = system.placements[0];
    EXPECT_EQ(first.window, 9U);
    EXPECT_EQ(first.insert_after, HWND_TOPMOST);
    EXPECT_EQ(first.x, 1);
    EXPECT_EQ(first.y, 2);
    EXPECT_EQ(first.cx, 3);
    EXPECT_EQ(first.cy, 4);
    EXPECT_EQ(first.flags, SWP_SHOWWINDOW);
    EXPECT_EQ(system.placements[1].flags, SWP_NOSIZE);

    // None of these calls returns a value, so what the system part recorded is the proof that they
    // arrived.
    services.Sleep(30);
    services.MessageBeep();
    services.report("the disk is full");
    EXPECT_EQ(system.sleeps, std::vector<std::uint32_t>{30});
    EXPECT_EQ(system.beeps, 1);
    EXPECT_EQ(system.reports, std::vector<std::string>{"the disk is full"});
    EXPECT_EQ(services.path_separator(), '|');
    EXPECT_EQ(services.max_path_length(), 77U);
}

TEST_F(ComposedServicesTest, FilesAreKeptInTheFilePartsDirectory) {
    EXPECT_EQ(services.program_directory(), directory.path());
    const std::string path = directory.file("ColorPalette_a.ini");
    // Taken before the file is written, so it is the version of a file that does not exist; the
    // writes must lead to a different one.
    const std::uint64_t before = services.file_version(path);
    ASSERT_TRUE(services.WritePrivateProfileString("ColorPalette", "Palette0", "255", path));
    const ProfileEntry entries[] = {{"ColorPalette", "Palette1", "7"}};
    // The batch call writes to the same file and must leave the entry of the single call in place,
    // which the search for Palette0 confirms.
    ASSERT_TRUE(services.WritePrivateProfileStrings(entries, path));
    EXPECT_NE(services.file_version(path), before);
    EXPECT_NE(directory.read("ColorPalette_a.ini").find("Palette0=255"), std::string::npos);
    EXPECT_EQ(services.GetPrivateProfileString("ColorPalette", "Palette1", "未設定", 1024, path),
              "7");
    const std::string keys_read[] = {"Palette0", "Palette2"};
    // Answers come in the order of the keys asked for, and a missing key gets the default in its
    // own position: Palette0 gives 255, Palette2 gives 未設定.
    EXPECT_EQ(services.GetPrivateProfileStrings("ColorPalette", keys_read, "未設定", 1024, path),
              (std::vector<std::string>{"255", "未設定"}));
    EXPECT_TRUE(services.file_exists(path));
    // The pattern is matched without regard to case, while the name comes back as it is spelled on
    // disk and without its directory.
    EXPECT_EQ(services.list_files(directory.path(), "colorpalette_*.INI"),
              std::vector<std::string>{"ColorPalette_a.ini"});
    EXPECT_TRUE(services.delete_file(path));
    EXPECT_FALSE(directory.exists("ColorPalette_a.ini"));
    // A directory given as it is never moves.
    EXPECT_FALSE(services.move_data_directory());
    EXPECT_EQ(services.program_directory(), directory.path());
}

}  // namespace
}  // namespace zephalin::platform
