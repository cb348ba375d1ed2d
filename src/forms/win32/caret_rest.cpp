// A resting caret is the system's caret hidden (which stops its timer) and the same inverted
// bar drawn by hand, again over whatever the field paints. Anything that may move or redraw the
// caret wakes it first, so the field never draws over a caret it does not know is there.
#include "forms/win32/caret_rest.h"

#include <commctrl.h>

#include "forms/caret.h"

namespace zephalin::forms::win32 {

namespace {

constexpr UINT_PTR kSubclassId = 1;

// The field's messages that only ask it something, or move the pointer over it: they leave the
// caret where it is. Every other message wakes it.
bool leaves_caret(UINT message) {
    switch (message) {
        case WM_NCHITTEST:
        case WM_SETCURSOR:
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE:
        case WM_MOUSEHOVER:
        case WM_MOUSELEAVE:
        case WM_NCMOUSELEAVE:
        case WM_NCPAINT:
        case WM_ERASEBKGND:
        case WM_PRINTCLIENT:
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
        case WM_GETFONT:
        case WM_GETDLGCODE:
        case WM_GETOBJECT:
        case WM_NOTIFY:
        case WM_MOVE:
        case WM_WINDOWPOSCHANGING:
        case WM_WINDOWPOSCHANGED:
        case WM_DESTROY:
        case EM_GETSEL:
        case EM_GETRECT:
        case EM_GETMARGINS:
        case EM_GETLIMITTEXT:
        case EM_GETMODIFY:
        case EM_GETLINECOUNT:
        case EM_GETFIRSTVISIBLELINE:
        case EM_POSFROMCHAR:
        case EM_CHARFROMPOS:
            return true;
        default:
            return false;
    }
}

}  // namespace

CaretRest::~CaretRest() {
    if (field_) RemoveWindowSubclass(field_, field_procedure, kSubclassId);
}

void CaretRest::watch(HWND field, HWND timer_window) {
    if (!field || !timer_window ||
        !SetWindowSubclass(field, field_procedure, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
        return;
    field_ = field;
    timer_window_ = timer_window;
    wake();
}

void CaretRest::wake() {
    if (resting_) {
        resting_ = false;
        invert(nullptr);
        ShowCaret(field_);
    }
    if (timer_window_)
        SetTimer(timer_window_, kTimerId, static_cast<UINT>(forms::kCaretRestAfter.count()),
                 nullptr);
}

bool CaretRest::timer(UINT_PTR id) {
    if (id != kTimerId) return false;
    rest();
    return true;
}

// Only a caret that is the field's and shown comes to rest; a field without the focus has none,
// and its next focus starts the count again.
void CaretRest::rest() {
    KillTimer(timer_window_, kTimerId);
    if (!field_ || resting_) return;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetCurrentThreadId(), &info) || info.hwndCaret != field_ ||
        IsRectEmpty(&info.rcCaret) || !HideCaret(field_))
        return;
    caret_ = info.rcCaret;
    resting_ = true;
    invert(nullptr);
}

// As the system draws a caret without a bitmap: its rectangle inverted.
void CaretRest::invert(HRGN clip) const {
    const HDC dc = GetDC(field_);
    if (!dc) return;
    if (clip) SelectClipRgn(dc, clip);
    PatBlt(dc, caret_.left, caret_.top, caret_.right - caret_.left, caret_.bottom - caret_.top,
           DSTINVERT);
    ReleaseDC(field_, dc);
}

LRESULT CALLBACK CaretRest::field_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                            UINT_PTR, DWORD_PTR data) {
    auto& self = *reinterpret_cast<CaretRest*>(data);
    switch (message) {
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, field_procedure, kSubclassId);
            self.field_ = nullptr;
            self.resting_ = false;
            break;
        case WM_SETFOCUS:  // the field makes its caret anew, blinking
            self.wake();
            break;
        case WM_PAINT:
            if (self.resting_) {
                // What the field paints covers the drawn caret there, and only there.
                const HRGN painted = CreateRectRgn(0, 0, 0, 0);
                const int kind = painted ? GetUpdateRgn(hwnd, painted, FALSE) : ERROR;
                const LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
                if (kind != ERROR && kind != NULLREGION) self.invert(painted);
                if (painted) DeleteObject(painted);
                return result;
            }
            break;
        default:
            if (self.resting_ && !leaves_caret(message)) self.wake();
            break;
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace zephalin::forms::win32
