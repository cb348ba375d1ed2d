/*
 * Answers questions about dpi through user32 functions looked up by name once and kept in one
 * table, each with its own fallback. A window's dpi falls back to the system's, that to the
 * screen's LOGPIXELSY, and that to the default. Frame sizes and metrics fall back to the calls
 * that take no dpi.
 */
#include "forms/win32/dpi.h"

#include <bit>

namespace zephalin::forms::win32::dpi {

namespace {

constexpr UINT kDefaultDpi = USER_DEFAULT_SCREEN_DPI;

// Null when the system's user32 lacks the name, so each pointer is tested before it is called.
// GetModuleHandleW takes no reference, so there is nothing to release.
template <class Function>
Function user32(const char* name) {
    const HMODULE module = GetModuleHandleW(L"user32.dll");
    return module ? std::bit_cast<Function>(GetProcAddress(module, name)) : nullptr;
}

struct Calls {
    BOOL(WINAPI* set_awareness_context)
    (DPI_AWARENESS_CONTEXT) =
        user32<decltype(set_awareness_context)>("SetProcessDpiAwarenessContext");
    UINT(WINAPI* for_window)(HWND) = user32<decltype(for_window)>("GetDpiForWindow");
    UINT(WINAPI* for_system)() = user32<decltype(for_system)>("GetDpiForSystem");
    BOOL(WINAPI* adjust)
    (LPRECT, DWORD, BOOL, DWORD, UINT) = user32<decltype(adjust)>("AdjustWindowRectExForDpi");
    int(WINAPI* metric)(int, UINT) = user32<decltype(metric)>("GetSystemMetricsForDpi");
};

const Calls& calls() {
    static const Calls loaded;
    return loaded;
}

}  // namespace

void enable_per_monitor_awareness() {
    if (calls().set_awareness_context) {
        // Fails harmlessly when the manifest has declared it already.
        calls().set_awareness_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        return;
    }
    SetProcessDPIAware();
}

UINT of_window(HWND window) {
    if (calls().for_window) {
        // Zero means the window has no dpi to give, an invalid handle for one; the system's then
        // serves.
        if (const UINT dpi = calls().for_window(window)) return dpi;
    }
    return of_system();
}

UINT of_system() {
    if (calls().for_system) return calls().for_system();
    const HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

void adjust_window_rect(RECT& rect, DWORD style, DWORD ex_style, UINT dpi) {
    if (calls().adjust && calls().adjust(&rect, style, FALSE, ex_style, dpi)) return;
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
}

int system_metric(int index, UINT dpi) {
    if (calls().metric) return calls().metric(index, dpi);
    // The plain metric is in pixels at the system's dpi, so it is scaled by the ratio: 17 at 96
    // becomes 26 at 144, as MulDiv rounds 25.5 up.
    return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(of_system()));
}

}  // namespace zephalin::forms::win32::dpi
