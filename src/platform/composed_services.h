// The services the program calls, put together from one OS's parts: its screen (through the
// Win32-shaped calls written once over it), the keys its window saw, its other calls, and the
// files, which every OS keeps the same way. A part may switch what stands behind it (the
// Wayland screen does); the program sees one set of services throughout.
#pragma once

#include "platform/file_services.h"
#include "platform/key_latch.h"
#include "platform/screen.h"
#include "platform/screen_calls.h"
#include "platform/services.h"
#include "platform/system.h"

namespace zephalin::platform {

// Each override passes its arguments on unchanged to one of four parts and returns that part's
// answer as it is. Nothing is checked, cached or locked here, so the rules for arguments and
// failures are those of the part behind the call. Calls that depend on one another must keep going
// to the same part.
class ComposedServices final : public Services {
  public:
    ComposedServices(Screen& screen, KeyLatch& keys, System& system, FileServices& files)
        : screen_(screen), keys_(keys), system_(system), files_(files) {}

    bool GetCursorPos(Point& point) override { return screen_.GetCursorPos(point); }
    Hwnd WindowFromPoint(Point point) override { return screen_.WindowFromPoint(point); }
    Hdc GetWindowDC(Hwnd window) override { return screen_.GetWindowDC(window); }
    bool GetWindowRect(Hwnd window, Rect& rect) override {
        return screen_.GetWindowRect(window, rect);
    }
    Color GetPixel(Hdc dc, std::int32_t x, std::int32_t y) override {
        return screen_.GetPixel(dc, x, y);
    }
    // Takes back what GetWindowDC and GetDC gave out, so all three stay with screen_, which issued
    // the handle.
    int ReleaseDC(Hwnd window, Hdc dc) override { return screen_.ReleaseDC(window, dc); }
    Hwnd GetDesktopWindow() override { return screen_.GetDesktopWindow(); }
    Hdc GetDC(Hwnd window) override { return screen_.GetDC(window); }
    // The coordinates and sizes share one type, so two of them swapped would still compile; their
    // order must match on both sides.
    bool BitBlt(Surface dest, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, Hdc src, std::int32_t x_src, std::int32_t y_src,
                std::uint32_t rop) override {
        return screen_.BitBlt(dest, x, y, width, height, src, x_src, y_src, rop);
    }

    std::int16_t GetKeyState(std::int32_t virtual_key) override {
        return keys_.GetKeyState(virtual_key);
    }
    // Form_Zephalin compares press numbers from separate calls to tell whether the same Alt press
    // goes on, so they have to come from one latch.
    KeyPresses key_presses(std::int32_t virtual_key) override {
        return keys_.key_presses(virtual_key);
    }

    bool SetWindowPos(Hwnd window, Hwnd insert_after, std::int32_t x, std::int32_t y,
                      std::int32_t cx, std::int32_t cy, std::uint32_t flags) override {
        return system_.SetWindowPos(window, insert_after, x, y, cx, cy, flags);
    }
    void Sleep(std::uint32_t milliseconds) override { system_.Sleep(milliseconds); }
    void MessageBeep() override { system_.MessageBeep(); }
    void report(std::string_view message) override { system_.report(message); }
    // Callers join program_directory(), this separator and a file name themselves, so system_ and
    // files_ must agree on how a path is written.
    char path_separator() const override { return system_.path_separator(); }
    std::size_t max_path_length() const override { return system_.max_path_length(); }

    std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                        std::string_view fallback, std::int32_t size,
                                        std::string_view path) override {
        return files_.GetPrivateProfileString(section, key, fallback, size, path);
    }
    // Stays one call for all the keys: a loop over the single-key read could mix values from
    // before and after a replacement of the file.
    std::vector<std::string> GetPrivateProfileStrings(std::string_view section,
                                                      std::span<const std::string> keys,
                                                      std::string_view fallback, std::int32_t size,
                                                      std::string_view path) override {
        return files_.GetPrivateProfileStrings(section, keys, fallback, size, path);
    }
    bool WritePrivateProfileString(std::string_view section, std::string_view key,
                                   std::string_view value, std::string_view path) override {
        return files_.WritePrivateProfileString(section, key, value, path);
    }
    // The entries go down together for the same reason: written one by one, a failure midway could
    // leave some swatches new and others old.
    bool WritePrivateProfileStrings(std::span<const ProfileEntry> entries,
                                    std::string_view path) override {
        return files_.WritePrivateProfileStrings(entries, path);
    }
    std::vector<std::string> list_files(std::string_view directory,
                                        std::string_view pattern) override {
        return files_.list_files(directory, pattern);
    }
    bool delete_file(std::string_view path) override { return files_.delete_file(path); }
    bool file_exists(std::string_view path) override { return files_.file_exists(path); }
    std::uint64_t file_version(std::string_view path) override { return files_.file_version(path); }
    bool move_data_directory() override { return files_.move_data_directory(); }
    // Returns a reference, and the directory may differ after move_data_directory(); a caller that
    // still needs the old one copies it first, as save_in_moved_directory does.
    const std::string& program_directory() override { return files_.program_directory(); }

  private:
    // Held by value and built from the Screen given to the constructor, unlike the other three
    // parts.
    ScreenCalls screen_;
    // These three are borrowed: whoever builds this object owns them and must keep them alive for
    // as long as it is used.
    KeyLatch& keys_;
    System& system_;
    FileServices& files_;
};

}  // namespace zephalin::platform
