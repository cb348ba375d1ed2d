// Windows' part of the program's services on the real Win32 API: the screen, the keys the
// window saw, the window's place and the bell; and where and how its files are kept.
#pragma once

#include <cstdint>
#include <string>

#include "platform/data_directory.h"
#include "platform/key_latch.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace zephalin::platform::win32 {

// Beside the executable for a portable copy, %APPDATA%\Zephalin for an installed one.
DataPlaces data_places();
// Profile files are UTF-8; a value that is not (a file written in the ANSI code page, as older
// files are) is read in that code page, and then cut in its bytes, as Windows would.
std::string read_as_windows(std::string whole, std::int32_t size);

class Win32System final : public Screen, public System {
  public:
    // Fed with the key presses and releases that the program's window received.
    KeyLatch& keys() { return keys_; }

    bool pointer(Point& point) override;
    Hwnd window_at(Point point) override;
    bool window_rect(Hwnd window, Rect& rect) override;
    Hwnd desktop() override;
    Color pixel(Point point) override;
    bool copy(Surface dest, const BlitArea& request) override;

    bool SetWindowPos(Hwnd window, Hwnd insert_after, std::int32_t x, std::int32_t y,
                      std::int32_t cx, std::int32_t cy, std::uint32_t flags) override;
    void Sleep(std::uint32_t milliseconds) override;
    void MessageBeep() override;
    char path_separator() const override { return '\\'; }
    // Plain paths, MAX_PATH with its terminating null: the program declares no long paths,
    // which Windows honours only where the machine's policy allows them.
    std::size_t max_path_length() const override { return 259; }

  private:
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
