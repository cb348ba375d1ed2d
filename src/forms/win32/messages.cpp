// The window procedure: the user's input back into the model, painting, the window's life.
#include "forms/win32/backend_impl.h"

#include "forms/win32/accessible.h"

namespace zephalin::forms::win32 {

namespace {

// GetKeyState answers from this thread's own record of the keys, and a key let go while
// another window has the focus never reaches it: the hot keys would stay down.
void release_hot_keys() {
    BYTE keys[256];
    if (!GetKeyboardState(keys)) return;
    for (const int key : {VK_MENU, VK_LMENU, VK_RMENU, VK_ESCAPE}) keys[key] = 0;
    SetKeyboardState(keys);
}

// The system's own loops (the window menu, a move) take the key messages that come meanwhile, so
// a key let go there never comes up in the latch; the system's record of the keys has it.
void release_keys_let_go_in_loop(platform::KeyLatch& keys) {
    BYTE state[256];
    if (!GetKeyboardState(state)) return;
    for (int key = 0; key < 256; ++key)
        if ((state[key] & 0x80) == 0) keys.key_changed(key, false);
}

// Wine hands the window manager's close over at once, ahead of a key-up still queued: the
// system's own state of Alt says whether the close came while it was held.
void release_alt_let_go(platform::KeyLatch* keys) {
    if (keys && (GetAsyncKeyState(VK_MENU) & 0x8000) == 0) keys->key_changed(VK_MENU, false);
}

UINT bring_forward_message() {
    static const UINT message = RegisterWindowMessageW(L"Zephalin.BringForward");
    return message;
}

}  // namespace

// Key messages go to the control with the focus; any of the window's own count. GetKeyState's
// low "pressed since" bit is not to be relied on, so taps are seen here, as they arrive. A key
// or a click also sets the caret blinking again.
void Backend::Impl::watch_input(const MSG& message) {
    if (!window || (message.hwnd != window && !IsChild(window, message.hwnd))) return;
    switch (message.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            caret.wake();
            form.user_key_down();
            if (keys) keys->key_changed(static_cast<std::int32_t>(message.wParam), true);
            return;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (keys) keys->key_changed(static_cast<std::int32_t>(message.wParam), false);
            return;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
        case WM_NCMBUTTONDOWN:
            caret.wake();
            return;
        default:
            return;
    }
}

LRESULT CALLBACK Backend::Impl::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
    LRESULT result = 0;
    bool handled = false;
    // Nothing unwinds through the system's window procedure.
    ++self->depth;
    guarded([&] {
        result = self->handle(hwnd, message, wparam, lparam);
        handled = true;
    });
    if (--self->depth == 0) guarded([&] { self->repaint_dirty(); });
    return handled ? result : DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT Backend::Impl::handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            if (lparam != 0) return command(reinterpret_cast<HWND>(lparam), HIWORD(wparam));
            break;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            return control_color(hwnd, message, wparam, lparam);
        default:
            break;
    }
    if (hwnd == window) return form_message(hwnd, message, wparam, lparam);
    Control* control = control_of(hwnd);
    if (!control) return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
        case WM_NCPAINT:
            // No border, no scroll bar: nothing lies outside the client area, and the system's
            // handling costs each of the many windows a drawing context as the form shows.
            return 0;
        case WM_ERASEBKGND:
            return 1;  // painted whole in WM_PAINT
        case WM_PAINT: {
            // Not BeginPaint: it hides and shows the caret, which belongs to the name box's
            // field, and asks the system twice for nothing on every paint. The whole control is
            // drawn, so the update region needs no clip.
            if (const HDC dc = GetDC(hwnd)) {
                paint(hwnd, *control, dc, true);
                ReleaseDC(hwnd, dc);
            }
            ValidateRect(hwnd, nullptr);
            return 0;
        }
        case WM_PRINTCLIENT:
            paint(hwnd, *control, reinterpret_cast<HDC>(wparam), false);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            if (control->kind() == Kind::Label)
                return mouse(hwnd, static_cast<Label&>(*control), message, lparam);
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // Kept here, so that a paint need not ask the system where the focus is.
            if (message == WM_SETFOCUS) focused_label = hwnd;
            if (message == WM_KILLFOCUS && focused_label == hwnd) focused_label = nullptr;
            if (control->kind() == Kind::Label) InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_GETOBJECT:
            if (const LRESULT object = accessible_object(hwnd, wparam, lparam)) return object;
            break;
        case WM_CAPTURECHANGED:
            if (press.label() == control) {
                press.cancel();
                outline.hide();
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool Backend::bring_forward(std::uintptr_t window) {
    const HWND target = reinterpret_cast<HWND>(window);
    DWORD process = 0;
    if (!IsWindow(target) || !GetWindowThreadProcessId(target, &process)) return false;
    AllowSetForegroundWindow(process);
    return PostMessageW(target, bring_forward_message(), 0, 0) != 0;
}

LRESULT Backend::Impl::form_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == bring_forward_message() && message != 0) {
        if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
        return 0;
    }
    switch (message) {
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wparam), &client,
                     brush(static_cast<COLORREF>(form.resolve(form.BackColor))));
            return 1;
        }
        case WM_TIMER: {
            if (caret.timer(wparam)) return 0;
            if (in_system_loop && keys) release_keys_let_go_in_loop(*keys);
            const auto found = timers.find(wparam);
            if (found == timers.end()) return 0;
            found->second->raise_timer();
            // Also where a loop of the system's own (the window menu) dispatches the tick.
            repaint_dirty();
            return 0;
        }
        case WM_ACTIVATE:
            if (LOWORD(wparam) == WA_INACTIVE) {
                if (keys) keys->forget();
                const HWND focused = GetFocus();
                if (focused && IsChild(window, focused)) focus = focused;
                release_hot_keys();
            } else {
                SetFocus(focus && IsWindow(focus) ? focus : first_focus());
            }
            return 0;
        case WM_SETFOCUS:
            SetFocus(focus && IsWindow(focus) ? focus : first_focus());
            return 0;
        case WM_SYSCOMMAND:
            // Alt is the program's hot key: pressed alone it must not enter the menu mode.
            if ((wparam & 0xFFF0) == SC_KEYMENU && lparam == 0) return 0;
            break;
        case WM_ENTERMENULOOP:
        case WM_ENTERSIZEMOVE:
            in_system_loop = true;
            break;
        case WM_EXITMENULOOP:
        case WM_EXITSIZEMOVE:
            in_system_loop = false;
            if (keys) release_keys_let_go_in_loop(*keys);
            break;
        case WM_SYSCOLORCHANGE:
            RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            return 0;
        case WM_DPICHANGED:
            apply_dpi(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
            return 0;
        case WM_CLOSE:
            release_alt_let_go(keys);
            form.unload();
            DestroyWindow(window);
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // The process may end without another message: save now. An installer that must
            // replace the program asks through the Restart Manager and waits for it to go.
            if (wparam) form.unload();
            if (wparam && (lparam & ENDSESSION_CLOSEAPP)) DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            for (const auto& [id, timer] : timers) KillTimer(window, id);
            timers.clear();
            if (quitting) PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            natives.clear();
            controls.clear();
            window = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT Backend::Impl::command(HWND from, WORD code) {
    Control* control = control_of(from);
    if (!control || mirroring > 0) return 0;
    switch (control->kind()) {
        case Kind::CheckBox:
            if (code == BN_CLICKED) {
                const bool ticked = SendMessageW(from, BM_GETCHECK, 0, 0) == BST_CHECKED;
                static_cast<CheckBox&>(*control).user_set(ticked ? 1 : 0);
            }
            break;
        case Kind::OptionButton:
            if (code == BN_CLICKED && SendMessageW(from, BM_GETCHECK, 0, 0) == BST_CHECKED)
                static_cast<OptionButton&>(*control).user_choose();
            break;
        case Kind::ComboBox: {
            auto& combo = static_cast<ComboBox&>(*control);
            const auto chosen = static_cast<int>(SendMessageW(from, CB_GETCURSEL, 0, 0));
            // A click in the list ends it with OK but changes no selection when it picks the
            // item the field held before the user typed.
            if ((code == CBN_SELCHANGE || code == CBN_SELENDOK) && chosen >= 0)
                combo.user_choose(chosen);
            if (code == CBN_EDITCHANGE) {
                std::string typed = window_text(from);
                if (typed != combo.Text.get()) combo.user_typed(std::move(typed));
            }
            break;
        }
        default:
            break;
    }
    return 0;
}

LRESULT Backend::Impl::control_color(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const HDC dc = reinterpret_cast<HDC>(wparam);
    const Control* control = control_of(reinterpret_cast<HWND>(lparam));
    if (!control || !is_button(*control)) return DefWindowProcW(hwnd, message, wparam, lparam);
    const auto& button = static_cast<const CaptionedControl&>(*control);
    const Color back = button.BackColor;
    const Color fore = button.ForeColor;
    const auto back_color = static_cast<COLORREF>(form.resolve(back));
    SetBkColor(dc, back_color);
    SetTextColor(dc, static_cast<COLORREF>(form.resolve(fore)));
    return reinterpret_cast<LRESULT>(brush(back_color));
}

// Drawn off screen first, so a label that changes ten times a second does not flicker; on
// screen through the buffer kept for it, elsewhere (a caller's bitmap of any depth) through a
// bitmap like the caller's.
void Backend::Impl::paint(HWND hwnd, const Control& control, HDC target, bool on_screen) {
    RECT client;
    GetClientRect(hwnd, &client);
    const SIZE size{client.right, client.bottom};
    if (size.cx <= 0 || size.cy <= 0) return;
    // Inside the border, so that nothing moves; only a key gives a label the focus.
    const auto paint_control = [&](HDC dc, SIZE, const Control&, const PaintContext& context) {
        win32::paint_control(dc, size, control, context);
        const RECT ring{2, 2, size.cx - 2, size.cy - 2};
        if (control.kind() == Kind::Label && focused_label == hwnd) DrawFocusRect(dc, &ring);
    };
    if (const HDC kept = on_screen ? buffer.begin(target, size, font) : nullptr) {
        paint_control(kept, size, control, paint_context());
        buffer.end();
        BitBlt(target, 0, 0, size.cx, size.cy, kept, 0, 0, SRCCOPY);
        return;
    }
    const HDC memory = CreateCompatibleDC(target);
    const HBITMAP bitmap = CreateCompatibleBitmap(target, size.cx, size.cy);
    if (!memory || !bitmap) {
        if (memory) DeleteDC(memory);
        if (bitmap) DeleteObject(bitmap);
        paint_control(target, size, control, paint_context());
        return;
    }
    const HGDIOBJ old = SelectObject(memory, bitmap);
    paint_control(memory, size, control, paint_context());
    BitBlt(target, 0, 0, size.cx, size.cy, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

}  // namespace zephalin::forms::win32
