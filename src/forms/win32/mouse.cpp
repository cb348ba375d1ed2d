// The mouse on a label: the press, the drag's outline, the click or the drop.
#include "forms/win32/backend_impl.h"

#include <algorithm>
#include <utility>

namespace zephalin::forms::win32 {

LRESULT Backend::Impl::mouse(HWND hwnd, Label& label, UINT message, LPARAM lparam) {
    POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    POINT screen_point = point;
    ClientToScreen(hwnd, &screen_point);
    const PixelPoint pointer{screen_point.x, screen_point.y};
    const auto show_outline = [&] {
        if (const auto rect = press.outline(pointer))
            outline.show(RECT{rect->left, rect->top, rect->right, rect->bottom},
                         std::max(1, scale.px(30)));
    };
    switch (message) {
        case WM_LBUTTONDOWN: {
            RECT on_screen;
            GetWindowRect(hwnd, &on_screen);
            press.press(label, {on_screen.left, on_screen.top, on_screen.right, on_screen.bottom},
                        pointer);
            SetCapture(hwnd);
            show_outline();
            return 0;
        }
        case WM_MOUSEMOVE:
            if (press.label() == &label) show_outline();
            return 0;
        case WM_LBUTTONUP: {
            if (press.label() != &label) return 0;
            // Released capture reports a lost press: the release is this one's.
            LabelPress done = std::exchange(press, LabelPress{});
            ReleaseCapture();
            outline.hide();
            done.release(pointer, done.dragging() ? label_at(screen_point) : nullptr);
            return 0;
        }
        default:
            return 0;
    }
}

// Any label takes a drop, the dragged one included.
Label* Backend::Impl::label_at(POINT screen_point) const {
    Control* target = control_of(WindowFromPoint(screen_point));
    return target && target->kind() == Kind::Label ? static_cast<Label*>(target) : nullptr;
}

}  // namespace zephalin::forms::win32
