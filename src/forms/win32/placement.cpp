// Where the native windows go: twips to the monitor's pixels, again when its dpi changes.
#include "forms/win32/backend_impl.h"

#include "forms/win32/dpi.h"

namespace zephalin::forms::win32 {

void Backend::Impl::place(const Control& control, HWND hwnd) {
    const RECT rect = native_rect(control, scale);
    int height = rect.bottom - rect.top;
    if (control.kind() == Kind::ComboBox) {
        // The edit field takes the layout's height; the window's height includes the list's.
        const LRESULT item = SendMessageW(hwnd, CB_GETITEMHEIGHT, 0, 0);
        RECT field{};
        GetWindowRect(hwnd, &field);
        const LRESULT field_item = SendMessageW(hwnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
        // What the window adds around its field. A window 24 high with a field of 18 has edges of
        // 6, so a layout height of 30 sets the field to 24. The checks below skip failed
        // measurements and heights too small for the edges.
        const int edges = (field.bottom - field.top) - static_cast<int>(field_item);
        if (field_item > 0 && edges > 0 && height - edges > 0)
            SendMessageW(hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height - edges);
        // If the item height cannot be read, the control's own height stands in for it.
        height += static_cast<int>(item > 0 ? item : height) * kComboVisibleItems;
    }
    SetWindowPos(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Backend::Impl::place_all() {
    for (const auto& [control, hwnd] : natives) {
        // The form's own window is sized by resize_window instead.
        if (control != &form) place(*control, hwnd);
    }
}

SIZE Backend::Impl::outer_size() const {
    // The form's size is that of the client area; the frame for the current dpi is added around
    // it.
    RECT rect{0, 0, scale.px(form.Width), scale.px(form.inner_height())};
    dpi::adjust_window_rect(rect, kFormStyle, kFormExStyle, scale.dpi);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// The window keeps its top-left corner unless told otherwise.
void Backend::Impl::resize_window(std::optional<POINT> top_left) {
    const SIZE size = outer_size();
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    // With SWP_NOMOVE the (0, 0) below is ignored.
    if (!top_left) flags |= SWP_NOMOVE;
    const POINT at = top_left.value_or(POINT{0, 0});
    SetWindowPos(window, nullptr, at.x, at.y, size.cx, size.cy, flags);
}

// The new dpi is stored first, since everything after it reads scale. Fonts precede placement
// because combo boxes are measured with them. Of the suggested rectangle only the corner is used;
// the size is worked out again from the form's twips.
void Backend::Impl::apply_dpi(UINT dpi, const RECT* suggested) {
    if (dpi == 0 || dpi == scale.dpi) return;
    scale.dpi = dpi;
    apply_font();
    place_all();
    load_icons();
    form.attach(this, &clipboard, reinterpret_cast<std::uintptr_t>(window), scale.twips_per_pixel(),
                scale.twips_per_pixel(), system_color);
    // Adjusting an empty rectangle leaves just the frame, so its height is what the frame adds.
    RECT frame{0, 0, 0, 0};
    dpi::adjust_window_rect(frame, kFormStyle, kFormExStyle, dpi);
    form.set_frame_height(scale.twips(frame.bottom - frame.top));
    resize_window(suggested ? std::optional<POINT>(POINT{suggested->left, suggested->top})
                            : std::nullopt);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Backend::Impl::load_icons() {
    const auto load = [&](int metric) {
        const int side = dpi::system_metric(metric, scale.dpi);
        return static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON, side, side, 0));
    };
    const HICON small = load(SM_CXSMICON);
    const HICON big = load(SM_CXICON);
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    // The old icons are destroyed only after the window has the new ones. LoadImageW is called
    // without LR_SHARED, so these handles are owned here.
    if (small_icon) DestroyIcon(small_icon);
    if (big_icon) DestroyIcon(big_icon);
    small_icon = small;
    big_icon = big;
}

}  // namespace zephalin::forms::win32
