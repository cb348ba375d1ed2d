/*
 * Shows a moving hollow rectangle by cutting the middle out of a popup window with a region. The
 * first show creates the window, and later ones move it, reshaping it only when its size or
 * thickness changes. The procedure fills the whole client area with the pattern, and the region
 * leaves just the border visible. Hiding keeps the window for the next drag.
 */
#include "forms/win32/drag_outline.h"

namespace zephalin::forms::win32 {

namespace {

constexpr wchar_t kClassName[] = L"ZephalinDragOutline";

// Alternate black and white pixels: visible over any colour.
HBRUSH checker_brush() {
    static const WORD rows[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    const HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    const HBRUSH brush = pattern ? CreatePatternBrush(pattern) : nullptr;
    // The brush holds its own copy of the pattern, so the bitmap can go at once.
    if (pattern) DeleteObject(pattern);
    return brush;
}

}  // namespace

LRESULT CALLBACK DragOutline::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NCHITTEST:
            return HTTRANSPARENT;  // the drop target is found under it
        case WM_ERASEBKGND:
            // WM_PAINT fills the whole client area, so erasing first would only add flicker.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(window, &paint);
            RECT client;
            GetClientRect(window, &client);
            if (const HBRUSH brush = checker_brush()) {
                // A one-bit pattern brush takes its two colours from the device context's text and
                // background colours, so both are set before the fill.
                SetTextColor(dc, RGB(0, 0, 0));
                SetBkColor(dc, RGB(255, 255, 255));
                FillRect(dc, &client, brush);
                DeleteObject(brush);
            }
            // Reached even without a brush: EndPaint must match BeginPaint.
            EndPaint(window, &paint);
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

DragOutline::DragOutline(HINSTANCE instance) : instance_(instance) {}

DragOutline::~DragOutline() {
    if (window_) DestroyWindow(window_);
}

void DragOutline::show(const RECT& rect, int thickness) {
    if (!window_) {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = procedure;
        window_class.hInstance = instance_;
        window_class.lpszClassName = kClassName;
        window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        RegisterClassExW(&window_class);  // already registered by an earlier outline: fine
        window_ = CreateWindowExW(
            WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT, kClassName,
            L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance_, nullptr);
        // The handle stays null, so the next show tries again.
        if (!window_) return;
    }
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // A plain move keeps the region. After hide the remembered size is zero, so the next outline
    // with a real size is shaped again.
    if (width != shown_.right - shown_.left || height != shown_.bottom - shown_.top ||
        thickness != thickness_) {
        // Regions are in window coordinates, hence the origin at 0. For 100 by 20 with thickness
        // 2, the rectangle from (2, 2) to (98, 18) is cut out.
        const HRGN ring = CreateRectRgn(0, 0, width, height);
        const HRGN inside =
            CreateRectRgn(thickness, thickness, width - thickness, height - thickness);
        if (ring && inside) CombineRgn(ring, ring, inside, RGN_DIFF);
        if (inside) DeleteObject(inside);
        // The window owns the region from here on.
        if (ring && !SetWindowRgn(window_, ring, TRUE)) DeleteObject(ring);
        thickness_ = thickness;
    }
    shown_ = rect;
    // Placed and shown after the region is set, so the window does not appear as a filled block.
    // SWP_NOACTIVATE leaves the focus where it is.
    SetWindowPos(window_, HWND_TOPMOST, rect.left, rect.top, width, height,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void DragOutline::hide() {
    if (window_) ShowWindow(window_, SW_HIDE);
    shown_ = {};
}

}  // namespace zephalin::forms::win32
