// The keyboard among the controls: Tab and Shift+Tab walk the model's tab order, the arrow keys
// move among the option buttons of a container, Space and Enter press the focused label. The
// system's dialog navigation would walk the windows' z-order, which stands in the model's
// stacking order, lowest first: the reverse of the order a reader reads.
#include "forms/win32/backend_impl.h"

#include <algorithm>

#include "forms/label_press.h"

namespace zephalin::forms::win32 {

namespace {

bool shift_down() {
    return GetKeyState(VK_SHIFT) < 0;
}

}  // namespace

// The control whose window, or a window within it (the field of the name box), has the focus.
Control* Backend::Impl::focused_control() const {
    for (HWND at = GetFocus(); at && at != window; at = GetParent(at))
        if (Control* control = control_of(at)) return control;
    return nullptr;
}

// The next control of the tab order that shows, after `from` (or the first, from none).
HWND Backend::Impl::next_tab_stop(const Control* from, bool forward) const {
    const std::vector<Control*>& order = form.TabOrder.get();
    const auto count = static_cast<std::ptrdiff_t>(order.size());
    const auto found = std::find(order.begin(), order.end(), from);
    std::ptrdiff_t at = found == order.end() ? (forward ? -1 : count) : found - order.begin();
    for (std::ptrdiff_t step = 0; step < count; ++step) {
        at = (at + (forward ? 1 : count - 1)) % count;
        if (const HWND hwnd = native(*order[static_cast<std::size_t>(at)]); IsWindowVisible(hwnd))
            return hwnd;
    }
    return nullptr;
}

// The next option button of the same container, round; the arrow keys choose it as they go.
HWND Backend::Impl::next_option(const Control& from, bool forward) const {
    std::vector<const Control*> group;
    for (const Control* control : form.controls())
        if (control->kind() == Kind::OptionButton && control->container() == from.container())
            group.push_back(control);
    const auto at = std::find(group.begin(), group.end(), &from) - group.begin();
    const auto count = static_cast<std::ptrdiff_t>(group.size());
    return native(*group[static_cast<std::size_t>((at + (forward ? 1 : count - 1)) % count)]);
}

bool Backend::Impl::navigate(const MSG& message) {
    if (message.message != WM_KEYDOWN || !window ||
        (message.hwnd != window && !IsChild(window, message.hwnd)))
        return false;
    Control* focused = focused_control();
    const auto key = static_cast<int>(message.wParam);
    if (key == VK_TAB) {
        if (const HWND next = next_tab_stop(focused, !shift_down())) SetFocus(next);
        return true;
    }
    if (!focused) return false;
    if (focused->kind() == Kind::OptionButton &&
        (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN)) {
        const HWND next = next_option(*focused, key == VK_RIGHT || key == VK_DOWN);
        SetFocus(next);
        SendMessageW(next, BM_CLICK, 0, 0);
        return true;
    }
    if (focused->kind() == Kind::Label && (key == VK_SPACE || key == VK_RETURN)) {
        if ((message.lParam & (1 << 30)) == 0) activate(static_cast<Label&>(*focused));
        return true;
    }
    return false;
}

}  // namespace zephalin::forms::win32
