// Enter in a combo box's text field, with its list closed, is the model's to act on: the field
// itself would pass it to a dialog's default button or ring the bell.
#include "forms/win32/backend_impl.h"

namespace zephalin::forms::win32 {

namespace {

constexpr UINT_PTR kSubclassId = 2;  // the caret's rest is 1

bool list_open(HWND field) {
    return SendMessageW(GetParent(field), CB_GETDROPPEDSTATE, 0, 0) != 0;
}

bool is_enter(const MSG* message) {
    return message && (message->message == WM_KEYDOWN || message->message == WM_CHAR) &&
           (message->wParam == VK_RETURN);
}

LRESULT CALLBACK field_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                 DWORD_PTR data) {
    switch (message) {
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, field_procedure, kSubclassId);
            break;
        case WM_GETDLGCODE:
            // So that a dialog's navigation leaves Enter to the field.
            if (is_enter(reinterpret_cast<const MSG*>(lparam)))
                return DefSubclassProc(hwnd, message, wparam, lparam) | DLGC_WANTMESSAGE;
            break;
        case WM_KEYDOWN:
            if (wparam == VK_RETURN && !list_open(hwnd)) {
                reinterpret_cast<ComboBox*>(data)->user_enter();
                return 0;
            }
            break;
        case WM_CHAR:
            if (wparam == VK_RETURN && !list_open(hwnd)) return 0;
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace

void take_enter(HWND field, ComboBox& combo) {
    if (field)
        SetWindowSubclass(field, field_procedure, kSubclassId, reinterpret_cast<DWORD_PTR>(&combo));
}

}  // namespace zephalin::forms::win32
