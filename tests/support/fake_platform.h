// A scripted platform for unit tests: the pointer, the screen's pixels and the key states are
// set by the test, every call is recorded, nothing sleeps, and profile files are real files in
// a temporary program directory, kept by the product's own file services.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/file_services.h"
#include "platform/key_latch.h"
#include "platform/services.h"
#include "tests/support/temp_dir.h"

namespace zephalin::testing {

class FakePlatform final : public platform::Services {
  public:
    FakePlatform();

    // The script.
    platform::Point pointer;
    platform::Hwnd window_under_pointer = 0x100;
    platform::Rect window_rect{10, 20, 400, 300};
    // The screen: a pixel by screen coordinates; off-screen or unreadable gives -1.
    std::function<platform::Color(std::int32_t x, std::int32_t y)> screen =
        [](std::int32_t, std::int32_t) { return platform::Color{0}; };
    // All monitors together. The primary's corner is 0,0, so a monitor left of or above it
    // starts at a negative coordinate.
    std::int32_t screen_left = 0;
    std::int32_t screen_top = 0;
    std::int32_t screen_width = 1280;
    std::int32_t screen_height = 1024;
    std::map<std::int32_t, bool> keys_down;
    // Key presses and releases as a window would see them, beside keys_down.
    platform::KeyLatch latch;
    bool fail_writes = false;  // of the files in its own directory
    // Where move_data_directory() takes the files, as a start would; empty: they cannot move.
    std::string move_to;
    // Deletes fail and leave the file, as for a file in use on Windows: a real file system
    // cannot refuse a delete to root.
    bool fail_deletes = false;
    bool record_calls = true;  // off for benchmarks

    // The record.
    std::vector<std::string> calls;
    std::vector<std::uint32_t> sleeps;
    std::vector<std::string> reports;
    struct Placement {
        platform::Hwnd window;
        platform::Hwnd insert_after;
        std::uint32_t flags;
    };
    std::vector<Placement> placements;

    TempDir& directory() noexcept { return directory_; }
    void forget_calls() {
        calls.clear();
        sleeps.clear();
    }

    bool GetCursorPos(platform::Point& point) override;
    platform::Hwnd WindowFromPoint(platform::Point point) override;
    platform::Hdc GetWindowDC(platform::Hwnd window) override;
    bool GetWindowRect(platform::Hwnd window, platform::Rect& rect) override;
    platform::Color GetPixel(platform::Hdc dc, std::int32_t x, std::int32_t y) override;
    int ReleaseDC(platform::Hwnd window, platform::Hdc dc) override;
    std::int16_t GetKeyState(std::int32_t virtual_key) override;
    platform::KeyPresses key_presses(std::int32_t virtual_key) override;
    void Sleep(std::uint32_t milliseconds) override;
    void MessageBeep() override;
    void report(std::string_view message) override;
    platform::Hwnd GetDesktopWindow() override;
    platform::Hdc GetDC(platform::Hwnd window) override;
    bool BitBlt(platform::Surface dest, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, platform::Hdc src, std::int32_t x_src, std::int32_t y_src,
                std::uint32_t rop) override;
    bool SetWindowPos(platform::Hwnd window, platform::Hwnd insert_after, std::int32_t x,
                      std::int32_t y, std::int32_t cx, std::int32_t cy,
                      std::uint32_t flags) override;
    std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                        std::string_view fallback, std::int32_t size,
                                        std::string_view path) override;
    std::vector<std::string> GetPrivateProfileStrings(std::string_view section,
                                                      std::span<const std::string> keys,
                                                      std::string_view fallback, std::int32_t size,
                                                      std::string_view path) override;
    bool WritePrivateProfileString(std::string_view section, std::string_view key,
                                   std::string_view value, std::string_view path) override;
    bool WritePrivateProfileStrings(std::span<const platform::ProfileEntry> entries,
                                    std::string_view path) override;
    std::vector<std::string> list_files(std::string_view directory,
                                        std::string_view pattern) override;
    bool delete_file(std::string_view path) override;
    bool file_exists(std::string_view path) override;
    std::uint64_t file_version(std::string_view path) override;
    bool move_data_directory() override;
    const std::string& program_directory() override;
    char path_separator() const override { return '/'; }
    std::size_t max_path_length() const override { return max_path; }
    std::size_t max_path = std::numeric_limits<std::size_t>::max();

    // The last BitBlt source corners, one per call.
    std::vector<platform::Point> blit_sources;

  private:
    void record(std::string call);
    platform::Hwnd dc_window_ = 0;
    // Made before the files that live in it, and gone after them.
    TempDir directory_;
    platform::FileServices files_{directory_.path()};
};

}  // namespace zephalin::testing
