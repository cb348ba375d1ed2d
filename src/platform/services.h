// The operating-system calls the program makes, under the names it knows them by.
// Handles are opaque numbers; no OS type crosses this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile_entry.h"
#include "platform/surface.h"

namespace zephalin::platform {

using Color = std::int32_t;
using Hwnd = std::uintptr_t;
using Hdc = std::uintptr_t;

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

inline constexpr Hwnd HWND_TOPMOST = static_cast<Hwnd>(-1);
inline constexpr Hwnd HWND_NOTOPMOST = static_cast<Hwnd>(-2);
inline constexpr std::uint32_t SWP_NOSIZE = 0x0001;
inline constexpr std::uint32_t SWP_NOMOVE = 0x0002;
inline constexpr std::uint32_t SWP_SHOWWINDOW = 0x0040;
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;
inline constexpr std::int32_t VK_MENU = 18;
inline constexpr std::int32_t VK_ESCAPE = 27;
inline constexpr Color CLR_INVALID = -1;

// The presses of one key in the program's own window.
struct KeyPresses {
    std::uint32_t latest = 0;  // numbers each press, from 1
    // The latest press that became a chord: another key went down, or the window lost the
    // keyboard, before that press came up.
    std::uint32_t chord = 0;
    bool down = false;  // the latest press is still held
};

class Services {
  public:
    virtual ~Services() = default;

    // Pointer, screen and keyboard.
    virtual bool GetCursorPos(Point& point) = 0;
    virtual Hwnd WindowFromPoint(Point point) = 0;
    virtual Hdc GetWindowDC(Hwnd window) = 0;
    virtual bool GetWindowRect(Hwnd window, Rect& rect) = 0;
    virtual Color GetPixel(Hdc dc, std::int32_t x, std::int32_t y) = 0;
    virtual int ReleaseDC(Hwnd window, Hdc dc) = 0;
    // Negative while the key is down, as the program's own window saw it.
    virtual std::int16_t GetKeyState(std::int32_t virtual_key) = 0;
    virtual KeyPresses key_presses(std::int32_t virtual_key) = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // The system's alert sound, at the user's volume.
    virtual void MessageBeep() = 0;
    // One line for whoever started the program (stderr), about a trouble the window shows too.
    virtual void report(std::string_view message) = 0;
    virtual Hwnd GetDesktopWindow() = 0;
    virtual Hdc GetDC(Hwnd window) = 0;
    // Copies the screen rectangle at (x_src, y_src) into dest; what lies off the screen keeps
    // the destination's pixels.
    virtual bool BitBlt(Surface dest, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, Hdc src, std::int32_t x_src, std::int32_t y_src,
                        std::uint32_t rop) = 0;
    virtual bool SetWindowPos(Hwnd window, Hwnd insert_after, std::int32_t x, std::int32_t y,
                              std::int32_t cx, std::int32_t cy, std::uint32_t flags) = 0;

    // Profile files, by full path.
    virtual std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                                std::string_view fallback, std::int32_t size,
                                                std::string_view path) = 0;
    // The values of several keys of one section, all from one state of the file, however
    // often another program replaces it meanwhile; in the order of keys.
    virtual std::vector<std::string> GetPrivateProfileStrings(std::string_view section,
                                                              std::span<const std::string> keys,
                                                              std::string_view fallback,
                                                              std::int32_t size,
                                                              std::string_view path) = 0;
    // False when nothing could be written; the file is then as it was.
    virtual bool WritePrivateProfileString(std::string_view section, std::string_view key,
                                           std::string_view value, std::string_view path) = 0;
    // Every entry, in order, as one replacement of the file: all of them, or none and false.
    virtual bool WritePrivateProfileStrings(std::span<const ProfileEntry> entries,
                                            std::string_view path) = 0;

    // Files: the ordinary files of a directory whose names match a wildcard pattern ("*" any
    // run, "?" one character, letter case disregarded), in the order the system lists them.
    virtual std::vector<std::string> list_files(std::string_view directory,
                                                std::string_view pattern) = 0;
    // True when the file is gone afterwards.
    virtual bool delete_file(std::string_view path) = 0;
    virtual bool file_exists(std::string_view path) = 0;
    // The same number while the file at path is known to be unchanged, so that what was read
    // from it still holds; asks nothing of the file system while it is.
    virtual std::uint64_t file_version(std::string_view path) = 0;

    // The program directory can no longer be written: its files move as at a start that found it
    // so (platform/data_directory.h). True when they now live in another directory.
    virtual bool move_data_directory() = 0;
    // The directory that holds the executable, and what joins a directory and a name.
    virtual const std::string& program_directory() = 0;
    virtual char path_separator() const = 0;
    // The longest full path that the system's file calls take, in UTF-16 units.
    virtual std::size_t max_path_length() const = 0;
};

}  // namespace zephalin::platform
