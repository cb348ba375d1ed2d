// The outline that follows the pointer while a control is dragged: a click-through top-most
// window shaped as a hollow rectangle. Unlike an XOR rectangle drawn on the screen, it
// leaves no trace when the windows beneath repaint, composited desktop or not.
#pragma once

#include "platform/win32/win32_api.h"

namespace zephalin::forms::win32 {

class DragOutline {
  public:
    explicit DragOutline(HINSTANCE instance);
    ~DragOutline();
    DragOutline(const DragOutline&) = delete;
    DragOutline& operator=(const DragOutline&) = delete;

    // The rectangle in screen pixels; the line is `thickness` pixels wide, inside it.
    void show(const RECT& rect, int thickness);
    void hide();

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  private:
    HINSTANCE instance_;
    HWND window_ = nullptr;
    RECT shown_{};
    int thickness_ = 0;
};

}  // namespace zephalin::forms::win32
