// The caret's rest in the text field: the system's caret, which blinks, hidden after the model's
// quiet time and the same bar drawn by hand, lit, until the next key, click or focus change.
#pragma once

#include "platform/win32/win32_api.h"

namespace zephalin::forms::win32 {

class CaretRest {
  public:
    CaretRest() = default;
    ~CaretRest();
    CaretRest(const CaretRest&) = delete;
    CaretRest& operator=(const CaretRest&) = delete;

    // The field whose caret comes to rest, and the window whose timer counts the quiet time;
    // the count starts now.
    void watch(HWND field, HWND timer_window);

    // A key or a click anywhere in the window: the caret blinks again, for the full time.
    void wake();

    // Whether this is the rest timer's message; the caret comes to rest on it.
    bool timer(UINT_PTR id);

    static constexpr UINT_PTR kTimerId = 0x2E57;  // the model's timers are named by address

  private:
    static LRESULT CALLBACK field_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                            UINT_PTR id, DWORD_PTR self);
    void rest();
    void invert(HRGN clip) const;

    HWND field_ = nullptr;
    HWND timer_window_ = nullptr;
    bool resting_ = false;
    RECT caret_{};  // in the field's client area, while resting
};

}  // namespace zephalin::forms::win32
