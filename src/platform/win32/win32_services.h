// The program's platform services on the real Win32 API.
#pragma once

#include <string>

#include "platform/file_services.h"
#include "platform/key_latch.h"
#include "platform/screen.h"
#include "platform/screen_calls.h"

namespace zephalin::platform::win32 {

class Win32Services final : public FileServices, private Screen {
  public:
    Win32Services();

    bool GetCursorPos(Point& point) override;
    Hwnd WindowFromPoint(Point point) override;
    Hdc GetWindowDC(Hwnd window) override;
    bool GetWindowRect(Hwnd window, Rect& rect) override;
    Color GetPixel(Hdc dc, std::int32_t x, std::int32_t y) override;
    int ReleaseDC(Hwnd window, Hdc dc) override;
    std::int16_t GetKeyState(std::int32_t virtual_key) override;
    KeyPresses key_presses(std::int32_t virtual_key) override;
    void Sleep(std::uint32_t milliseconds) override;
    void MessageBeep() override;
    Hwnd GetDesktopWindow() override;
    Hdc GetDC(Hwnd window) override;
    bool BitBlt(Surface dest, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, Hdc src, std::int32_t x_src, std::int32_t y_src,
                std::uint32_t rop) override;
    bool SetWindowPos(Hwnd window, Hwnd insert_after, std::int32_t x, std::int32_t y,
                      std::int32_t cx, std::int32_t cy, std::uint32_t flags) override;

    std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                        std::string_view fallback, std::int32_t size,
                                        std::string_view path) override;
    std::vector<std::string> GetPrivateProfileStrings(std::string_view section,
                                                      std::span<const std::string> keys,
                                                      std::string_view fallback, std::int32_t size,
                                                      std::string_view path) override;
    // Fed with the key presses and releases that the program's window received.
    KeyLatch& keys() { return keys_; }
    char path_separator() const override { return '\\'; }
    // Plain paths, MAX_PATH with its terminating null: the program declares no long paths,
    // which Windows honours only where the machine's policy allows them.
    std::size_t max_path_length() const override { return 259; }

  private:
    bool pointer(Point& point) override;
    Hwnd window_at(Point point) override;
    bool window_rect(Hwnd window, Rect& rect) override;
    Hwnd desktop() override;
    Color pixel(Point point) override;
    bool copy(Surface dest, const BlitArea& request) override;

    ScreenCalls calls_{*this};
    KeyLatch keys_;
    // The window under the pointer where it last stood, and that window's place then.
    struct UnderPointer {
        Hwnd window;
        Point at;
        bool rect_known;
        Rect rect;
    };
    UnderPointer under_pointer_{};
};

}  // namespace zephalin::platform::win32
