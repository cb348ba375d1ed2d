#include "platform/win32/win32_system.h"

#include "platform/win32/win32_api.h"

#include <algorithm>

#include <shlobj.h>

#include "platform/blit_area.h"
#include "platform/data_directory.h"
#include "platform/profile/text.h"
#include "platform/win32/dib_pixel.h"
#include "platform/win32/unicode.h"

namespace zephalin::platform::win32 {

namespace {

HWND to_hwnd(Hwnd window) {
    return reinterpret_cast<HWND>(window);
}

Color pixel_of(HDC dc, int x, int y) {
    const COLORREF pixel = ::GetPixel(dc, x, y);
    return pixel == CLR_INVALID ? -1 : static_cast<Color>(pixel);
}
std::string directory_of_executable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768) return {};  // longer than any Windows path
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    return to_utf8(separator == std::wstring::npos ? std::wstring_view{}
                                                   : std::wstring_view(path).substr(0, separator));
}

// %APPDATA%\Zephalin, for an installed copy and one that cannot write beside itself. Shell32,
// and what it loads with it, is a megabyte the window never needs again: loaded for this alone.
std::string user_directory() {
    using KnownFolderPath = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
    const HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shell) return {};
    std::string directory;
    const auto known_folder_path = reinterpret_cast<KnownFolderPath>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetKnownFolderPath")));
    PWSTR roaming = nullptr;
    if (known_folder_path &&
        SUCCEEDED(known_folder_path(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming)))
        directory = to_utf8(roaming) + "\\Zephalin";
    CoTaskMemFree(roaming);
    FreeLibrary(shell);
    return directory;
}

BOOL CALLBACK add_monitor(HMONITOR, HDC, LPRECT rect, LPARAM monitors) {
    reinterpret_cast<std::vector<Rect>*>(monitors)->push_back(
        {rect->left, rect->top, rect->right, rect->bottom});
    return TRUE;
}

// The monitors' rectangles in physical screen pixels: between and around them lies nothing to
// copy.
std::vector<Rect> monitor_rects() {
    std::vector<Rect> monitors;
    EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
    if (monitors.empty()) {
        const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        monitors.push_back({left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                            top + GetSystemMetrics(SM_CYVIRTUALSCREEN)});
    }
    return monitors;
}

// Copies one area from the screen context into the buffer through a 32-bit top-down DIB.
bool copy_area(Surface dest, HDC screen, const BlitArea& area, DWORD rop) {
    const BITMAPINFO info = top_down_dib(area.width, area.height);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return false;
    const HDC memory = CreateCompatibleDC(screen);
    bool copied = false;
    if (memory) {
        const HGDIOBJ old = SelectObject(memory, bitmap);
        copied = ::BitBlt(memory, 0, 0, area.width, area.height, screen, area.src_x, area.src_y,
                          rop) != FALSE;
        GdiFlush();
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    if (copied) {
        const auto* source = static_cast<const std::uint32_t*>(bits);
        for (std::int32_t row = 0; row < area.height; ++row) {
            std::int32_t* out = dest.pixels +
                                static_cast<std::ptrdiff_t>(area.dest_y + row) * dest.width +
                                area.dest_x;
            const std::uint32_t* in = source + static_cast<std::ptrdiff_t>(row) * area.width;
            std::transform(in, in + area.width, out, color_from_bgra);
        }
    }
    DeleteObject(bitmap);
    return copied;
}

}  // namespace

DataPlaces data_places() {
    DataPlaces places;
    places.program_directory = directory_of_executable();
    places.user_directory = user_directory();
    // The installer puts it there: the user's programs folder is writable, and without it an
    // installed copy would keep its files in the folder that uninstalling removes.
    places.installed_marker = places.program_directory + "\\Installed.txt";
    places.shipped_name_tables = {places.program_directory + "\\" + std::string(kNameTableFile)};
    return places;
}

bool Win32System::pointer(Point& point) {
    POINT p{};
    if (!::GetCursorPos(&p)) return false;
    point = {p.x, p.y};
    return true;
}

// While the pointer stands still the window found under it and its place are kept, as long as
// the window exists: a pixel is read through the screen's context by its screen place, so a
// window that appears or moves under a still pointer cannot make a sample wrong, and asking the
// system on every tick would cost more than the sample.
Hwnd Win32System::window_at(Point point) {
    if (under_pointer_.window != 0 && point.x == under_pointer_.at.x &&
        point.y == under_pointer_.at.y && IsWindow(to_hwnd(under_pointer_.window)))
        return under_pointer_.window;
    under_pointer_ = {
        reinterpret_cast<Hwnd>(::WindowFromPoint(POINT{point.x, point.y})), point, false, {}};
    return under_pointer_.window;
}

bool Win32System::window_rect(Hwnd window, Rect& rect) {
    if (window != 0 && window == under_pointer_.window && under_pointer_.rect_known) {
        rect = under_pointer_.rect;
        return true;
    }
    RECT r{};
    if (!::GetWindowRect(to_hwnd(window), &r)) return false;
    rect = {r.left, r.top, r.right, r.bottom};
    if (window != 0 && window == under_pointer_.window) {
        under_pointer_.rect = rect;
        under_pointer_.rect_known = true;
    }
    return true;
}

Hwnd Win32System::desktop() {
    return reinterpret_cast<Hwnd>(::GetDesktopWindow());
}

// A window's own context shows what the window drew, not what the user sees there: another
// window may lie over it, and under the desktop compositor a window drawn by the graphics card
// reads as black. So every pixel is read from the screen's context, as established pickers do.
Color Win32System::pixel(Point point) {
    const HDC screen = ::GetDC(nullptr);
    if (!screen) return -1;
    const Color color = pixel_of(screen, point.x, point.y);
    ::ReleaseDC(nullptr, screen);
    return color;
}

// Only what lies on a monitor is copied; the rest of the buffer keeps its pixels.
bool Win32System::copy(Surface dest, const BlitArea& request) {
    if (dest.width <= 0 || dest.height <= 0) return false;
    const HDC screen = ::GetDC(nullptr);
    if (!screen) return false;
    bool copied = true;
    for (const Rect& monitor : monitor_rects()) {
        if (const auto area = blit_area(monitor, dest.width, dest.height, request))
            copied = copy_area(dest, screen, *area, SRCCOPY) && copied;
    }
    ::ReleaseDC(nullptr, screen);
    return copied;
}

void Win32System::MessageBeep() {
    ::MessageBeep(MB_OK);
}

void Win32System::Sleep(std::uint32_t milliseconds) {
    ::Sleep(milliseconds);
}

// A window shown here is erased as it paints, not at once: the form shows dozens of windows,
// and erasing them at once gets each a drawing context of its own besides its paint's.
bool Win32System::SetWindowPos(Hwnd window, Hwnd insert_after, std::int32_t x, std::int32_t y,
                               std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
    if (flags & SWP_SHOWWINDOW) flags |= SWP_DEFERERASE;
    return ::SetWindowPos(to_hwnd(window), to_hwnd(insert_after), x, y, cx, cy, flags) != FALSE;
}

std::string read_as_windows(std::string whole, std::int32_t size) {
    const std::size_t capacity = size > 1 ? static_cast<std::size_t>(size) - 1 : 0;
    if (is_valid_utf8(whole)) {
        // Cut in place, with no second copy: the name table is read on every tick that
        // shows a new colour.
        whole.resize(profile::cut_utf8(whole, capacity).size());
        return whole;
    }
    return ansi_to_utf8(cut_ansi(whole, capacity));
}

}  // namespace zephalin::platform::win32
