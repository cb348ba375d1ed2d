/*
 * Answers platform calls from the fields a test sets, and notes most of them by name, in order, in
 * one list. Window pixel reads and screen blits both take their colours from the screen function,
 * which works in screen coordinates. The handles given out are fixed constants that later calls
 * compare, so pixels are read through the window's handle and blits copy from the desktop's.
 * Profile and file calls go on to the file services, unless a switch makes a write, delete or move
 * fail first.
 */
#include "tests/support/fake_platform.h"

#include <utility>

namespace zephalin::testing {

namespace {
constexpr platform::Hwnd kDesktop = 0x1;
constexpr platform::Hdc kWindowDc = 0xD0;
constexpr platform::Hdc kScreenDc = 0xD1;
}  // namespace

FakePlatform::FakePlatform() = default;

// With record_calls off the list stays empty, so a long benchmark doesn't grow it; reports,
// placements and blit_sources still grow.
void FakePlatform::record(std::string call) {
    if (record_calls) calls.push_back(std::move(call));
}

bool FakePlatform::GetCursorPos(platform::Point& point) {
    record("GetCursorPos");
    point = pointer;
    return true;
}

platform::Hwnd FakePlatform::WindowFromPoint(platform::Point) {
    record("WindowFromPoint");
    return window_under_pointer;
}

platform::Hdc FakePlatform::GetWindowDC(platform::Hwnd window) {
    record("GetWindowDC");
    dc_window_ = window;
    return kWindowDc;
}

// The handle is ignored: whichever window is asked about, the answer is window_rect.
bool FakePlatform::GetWindowRect(platform::Hwnd, platform::Rect& rect) {
    record("GetWindowRect");
    rect = window_rect;
    return true;
}

platform::Color FakePlatform::GetPixel(platform::Hdc dc, std::int32_t x, std::int32_t y) {
    record("GetPixel");
    if (dc != kWindowDc) return platform::CLR_INVALID;
    // x and y count from the window's corner: with the corner at 10, 20, pixel 5, 6 is the
    // screen's 15, 26.
    return screen(window_rect.left + x, window_rect.top + y);
}

int FakePlatform::ReleaseDC(platform::Hwnd, platform::Hdc) {
    record("ReleaseDC");
    return 1;
}

std::int16_t FakePlatform::GetKeyState(std::int32_t virtual_key) {
    record("GetKeyState(" + std::to_string(virtual_key) + ")");
    const auto key = keys_down.find(virtual_key);
    const std::int16_t latched = latch.GetKeyState(virtual_key);
    // keys_down wins over the latch. -128 sets the high bit, which means down, and leaves the low
    // toggle bit clear; a key mapped to false falls back to the latch.
    return key != keys_down.end() && key->second ? std::int16_t{-128} : latched;
}

platform::KeyPresses FakePlatform::key_presses(std::int32_t virtual_key) {
    record("key_presses(" + std::to_string(virtual_key) + ")");
    // Presses come from the latch alone, so setting keys_down doesn't produce one.
    return latch.key_presses(virtual_key);
}

void FakePlatform::MessageBeep() {
    record("MessageBeep");
}

void FakePlatform::report(std::string_view message) {
    reports.emplace_back(message);
}

void FakePlatform::Sleep(std::uint32_t milliseconds) {
    record("Sleep(" + std::to_string(milliseconds) + ")");
    if (record_calls) sleeps.push_back(milliseconds);
}

platform::Hwnd FakePlatform::GetDesktopWindow() {
    record("GetDesktopWindow");
    return kDesktop;
}

platform::Hdc FakePlatform::GetDC(platform::Hwnd window) {
    record("GetDC");
    // Any other window, 0 included, gets 0, which BitBlt then refuses as a source.
    return window == kDesktop ? kScreenDc : 0;
}

bool FakePlatform::BitBlt(platform::Surface dest, std::int32_t x, std::int32_t y,
                          std::int32_t width, std::int32_t height, platform::Hdc src,
                          std::int32_t x_src, std::int32_t y_src, std::uint32_t rop) {
    record("BitBlt");
    // Noted before the checks, so a refused blit leaves its corner here too.
    blit_sources.push_back({x_src, y_src});
    if (src != kScreenDc || rop != platform::SRCCOPY) return false;
    for (std::int32_t row = 0; row < height; ++row) {
        for (std::int32_t column = 0; column < width; ++column) {
            const std::int32_t sx = x_src + column;
            const std::int32_t sy = y_src + row;
            const std::int32_t dx = x + column;
            const std::int32_t dy = y + row;
            // Pixels off the monitors are skipped and the destination keeps what it had: with
            // screen_left 0 and x_src -2, columns 0 and 1 stay untouched and column 2 gets screen
            // x 0.
            if (sx < screen_left || sy < screen_top || sx >= screen_left + screen_width ||
                sy >= screen_top + screen_height)
                continue;
            // Without this check a dx equal to the width would land in the next row's first pixel.
            if (dx < 0 || dy < 0 || dx >= dest.width || dy >= dest.height) continue;
            // Rows lie one after another from the top, without padding: at width 10, pixel 3, 2 is
            // index 23.
            dest.pixels[dy * dest.width + dx] = screen(sx, sy);
        }
    }
    return true;
}

bool FakePlatform::SetWindowPos(platform::Hwnd window, platform::Hwnd insert_after, std::int32_t,
                                std::int32_t, std::int32_t, std::int32_t, std::uint32_t flags) {
    record("SetWindowPos");
    // Position and size are dropped; a test sees the window, its place in the order and the flags.
    placements.push_back({window, insert_after, flags});
    return true;
}

std::string FakePlatform::GetPrivateProfileString(std::string_view section, std::string_view key,
                                                  std::string_view fallback, std::int32_t size,
                                                  std::string_view path) {
    record("GetPrivateProfileString");
    return files_.GetPrivateProfileString(section, key, fallback, size, path);
}

std::vector<std::string> FakePlatform::GetPrivateProfileStrings(std::string_view section,
                                                                std::span<const std::string> keys,
                                                                std::string_view fallback,
                                                                std::int32_t size,
                                                                std::string_view path) {
    record("GetPrivateProfileStrings");
    return files_.GetPrivateProfileStrings(section, keys, fallback, size, path);
}

bool FakePlatform::WritePrivateProfileString(std::string_view section, std::string_view key,
                                             std::string_view value, std::string_view path) {
    record("WritePrivateProfileString");
    // Compares path prefixes, so writes elsewhere still go through.
    if (fail_writes && path.starts_with(directory_.path())) return false;
    return files_.WritePrivateProfileString(section, key, value, path);
}

bool FakePlatform::WritePrivateProfileStrings(std::span<const platform::ProfileEntry> entries,
                                              std::string_view path) {
    record("WritePrivateProfileStrings");
    if (fail_writes && path.starts_with(directory_.path())) return false;
    return files_.WritePrivateProfileStrings(entries, path);
}

bool FakePlatform::delete_file(std::string_view path) {
    record("delete_file");
    if (fail_deletes) return false;
    return files_.delete_file(path);
}

bool FakePlatform::move_data_directory() {
    record("move_data_directory");
    if (move_to.empty()) return false;
    // directory_ stays as it was, so fail_writes still goes by the old path after a move.
    files_.keep_files_in(move_to);
    return true;
}

// This and the look-ups below leave no entry in calls.
std::vector<std::string> FakePlatform::list_files(std::string_view directory,
                                                  std::string_view pattern) {
    return files_.list_files(directory, pattern);
}

bool FakePlatform::file_exists(std::string_view path) {
    return files_.file_exists(path);
}

std::uint64_t FakePlatform::file_version(std::string_view path) {
    return files_.file_version(path);
}

const std::string& FakePlatform::program_directory() {
    return files_.program_directory();
}

}  // namespace zephalin::testing
