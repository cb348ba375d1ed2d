// The model's changes carried to the native windows.
#include "forms/win32/backend_impl.h"

#include "forms/win32/accessible.h"

#include <algorithm>

namespace zephalin::forms::win32 {

// Marked now, painted once when the message that changed it has been handled: a new colour
// changes a row's caption and both its colours.
void Backend::Impl::repaint(const Control& control) {
    if (std::find(dirty.begin(), dirty.end(), &control) == dirty.end()) dirty.push_back(&control);
}

// Whether control lies over a changed one, and so paints it beneath itself (a Copy button over
// its row, an image over its shape).
bool Backend::Impl::over_dirty(const Control& control) const {
    const RECT rect = native_rect(control, scale);
    for (const Control* changed : dirty) {
        if (changed->container() != control.container()) continue;
        const RECT beneath = native_rect(*changed, scale);
        RECT overlap;
        if (IntersectRect(&overlap, &rect, &beneath)) return true;
    }
    return false;
}

// Drawn at once, bottom up, each on its own window and never its container: a round of
// invalidation and WM_PAINT costs each window four requests to the window system. The native
// buttons paint themselves.
void Backend::Impl::repaint_dirty() {
    if (dirty.empty()) return;
    bool above_a_change = false;
    for (const Control* control : form.controls()) {
        const bool changed = std::find(dirty.begin(), dirty.end(), control) != dirty.end();
        above_a_change = above_a_change || changed;
        if (!above_a_change || !control->Visible || !(changed || over_dirty(*control))) continue;
        const HWND hwnd = native(*control);
        if (!hwnd) continue;
        if (is_button(*control)) {
            InvalidateRect(hwnd, nullptr, TRUE);
        } else if (const HDC dc = GetDC(hwnd)) {
            paint(hwnd, *control, dc, true);
            ReleaseDC(hwnd, dc);
        }
    }
    dirty.clear();
}

// The timer's address is its native id, and the timers map leads from that id back to the object.
// SetTimer with an id already in use replaces the running timer, so a changed Interval starts
// counting afresh.
void Backend::Impl::update_timer(Timer& timer) {
    const auto id = reinterpret_cast<UINT_PTR>(&timer);
    if (form.ticking(timer)) {
        timers[id] = &timer;
        SetTimer(window, id, static_cast<UINT>(timer.Interval), nullptr);
    } else {
        // KillTimer does not take back WM_TIMER messages already posted, so the id must leave the
        // map too.
        timers.erase(id);
        KillTimer(window, id);
    }
}

// The order matters: refilling the list can drop the selection and the field's text, and
// CB_SETCURSEL writes the chosen item into the field. The model's Text therefore goes last, and
// only when it differs, since setting it again would move the caret.
void Backend::Impl::mirror_combo(const ComboBox& combo, HWND hwnd, Prop prop) {
    const Mirroring mirroring_now(mirroring);
    if (prop == Prop::List) mirror_list(combo, hwnd);
    if (prop == Prop::List || prop == Prop::ListIndex)
        SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(combo.ListIndex()), 0);
    if (window_text(hwnd) != combo.Text.get()) SetWindowTextW(hwnd, wide(combo.Text).c_str());
}

// Only the items the model's last change touched: a Save in a list of thousands is one insert.
void Backend::Impl::mirror_list(const ComboBox& combo, HWND hwnd) {
    const auto& items = combo.items();
    const LRESULT count = SendMessageW(hwnd, CB_GETCOUNT, 0, 0);
    ComboBox::ListSplice splice = combo.last_list_change();
    // The splice fits only if the native list still has the length from before the change. With
    // 1000 items after one insert, 1000 - 1 + 0 expects 999 in the window; at any other count the
    // whole list is replaced. CB_ERR, which is negative, counts as zero items to remove.
    if (count != combo.ListCount() - splice.inserted + splice.removed)
        splice = {0, static_cast<int>(std::max<LRESULT>(count, 0)), combo.ListCount()};
    SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
    // Also true for an empty list that gets its first items (0 == 0). CB_RESETCONTENT clears the
    // edit field as well, which mirror_combo puts right afterwards.
    if (splice.removed == count) {
        SendMessageW(hwnd, CB_RESETCONTENT, 0, 0);
    } else {
        // Each deletion moves the next item down into the same index: with first 2 and removed 3,
        // deleting index 2 three times takes out items 2, 3 and 4.
        for (int i = 0; i < splice.removed; ++i)
            SendMessageW(hwnd, CB_DELETESTRING, static_cast<WPARAM>(splice.first), 0);
    }
    if (splice.inserted > 1) {
        // Reserves memory ahead of a bulk insert, at 32 bytes or 16 UTF-16 units an item: 100
        // items ask for 3200 bytes. It is an estimate, not a limit.
        SendMessageW(hwnd, CB_INITSTORAGE, static_cast<WPARAM>(splice.inserted),
                     static_cast<LPARAM>(splice.inserted) * 32);
    }
    // Ascending order keeps every index within the list as it grows. CB_INSERTSTRING does not
    // sort, so native indices stay equal to those in items.
    for (int i = splice.first; i < splice.first + splice.inserted; ++i) {
        SendMessageW(hwnd, CB_INSERTSTRING, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(wide(items[static_cast<std::size_t>(i)]).c_str()));
    }
    SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
    // Turning redraw back on does not paint what changed meanwhile.
    InvalidateRect(hwnd, nullptr, TRUE);
}

// The pointer rests on the combo box's field, a child of its own: both carry the tip.
// A tip just above the control, there whatever the pointer does, until the model takes it away;
// no tip stays on a control once it has gone. Above: below the name box it would hide the
// swatches that were kept. Not a balloon: one stands below the point its stem shows.
void Backend::Impl::mirror_notice() {
    if (!tooltip) {
        const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&classes);
        tooltip =
            CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, instance, nullptr);
        if (!tooltip) return;
        SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, MulDiv(300, static_cast<int>(scale.dpi), 96));
        TOOLINFOW info{};
        info.cbSize = sizeof(info);
        info.uFlags = TTF_TRACK | TTF_ABSOLUTE;
        info.hwnd = window;
        SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.hwnd = window;
    const HWND beside = form.notice_beside() ? native(*form.notice_beside()) : nullptr;
    if (form.notice().empty() || !beside) {
        SendMessageW(tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
        return;
    }
    std::wstring text = wide(form.notice());
    info.lpszText = text.data();
    SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    RECT place;
    GetWindowRect(beside, &place);
    SendMessageW(tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(place.left, place.top));
    SendMessageW(tooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
    // Its height is known once it shows.
    RECT tip;
    GetWindowRect(tooltip, &tip);
    SendMessageW(tooltip, TTM_TRACKPOSITION, 0,
                 MAKELPARAM(place.left, place.top - (tip.bottom - tip.top)));
}

// One brush per colour, kept in the map and shared, so callers must not delete it. A failed
// creation returns null and is not stored; the next call tries again.
HBRUSH Backend::Impl::brush(COLORREF color) {
    const auto found = brushes.find(color);
    if (found != brushes.end()) return found->second;
    const HBRUSH made = CreateSolidBrush(color);
    if (made) brushes[color] = made;
    return made;
}

HWND Backend::Impl::first_focus() const {
    for (const Control* control : form.TabOrder.get())
        if (const HWND hwnd = native(*control)) return hwnd;
    return nullptr;
}

void Backend::Impl::changed(Control& control, Prop prop) {
    if (!window) return;
    guarded([&] {
        if (&control == &form) {
            if (prop == Prop::Caption) SetWindowTextW(window, wide(form.Caption).c_str());
            if (prop == Prop::Height || prop == Prop::Width) resize_window();
            if (prop == Prop::Font) {
                apply_font();
                place_all();
            }
            if (prop == Prop::BackColor)
                RedrawWindow(window, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            if (prop == Prop::Notice) mirror_notice();
            return;
        }
        if (control.kind() == Kind::Timer) {
            if (prop == Prop::Interval || prop == Prop::Enabled)
                update_timer(static_cast<Timer&>(control));
            return;
        }
        const HWND hwnd = native(control);
        if (!hwnd) return;
        const Mirroring mirroring_now(mirroring);
        switch (prop) {
            case Prop::Left:
            case Prop::Top:
            case Prop::Width:
            case Prop::Height:
                place(control, hwnd);
                break;
            case Prop::Visible:
                ShowWindow(hwnd, control.Visible ? SW_SHOWNA : SW_HIDE);
                break;
            case Prop::Caption:
                if (is_button(control))
                    SetWindowTextW(hwnd,
                                   wide(static_cast<CaptionedControl&>(control).Caption).c_str());
                repaint(control);
                break;
            case Prop::BackColor:
            case Prop::ForeColor:
            case Prop::Picture:
                repaint(control);
                break;
            case Prop::Value:
                SendMessageW(hwnd, BM_SETCHECK, ticked(control) ? BST_CHECKED : BST_UNCHECKED, 0);
                break;
            case Prop::Text:
            case Prop::ListIndex:
            case Prop::List:
                if (control.kind() == Kind::ComboBox)
                    mirror_combo(static_cast<ComboBox&>(control), hwnd, prop);
                break;
            case Prop::Announce:
                announce(hwnd, form.accessible(control));
                break;
            case Prop::Selection:
                SetFocus(hwnd);
                SendMessageW(hwnd, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
                break;
            default:
                break;  // read when needed (drag mode), or not shown (tags, buffers' pixels)
        }
    });
}

}  // namespace zephalin::forms::win32
