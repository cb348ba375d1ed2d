// How the custom-drawn controls look: labels, shapes, the line, the image, and what shows
// through the transparent ones.
#pragma once

#include "platform/win32/win32_api.h"

#include "forms/form.h"
#include "forms/win32/geometry.h"

namespace zephalin::forms::win32 {

struct PaintContext {
    const Form& form;
    const Scale& scale;
    HFONT font;
};

// Paints the control into dc, whose origin is the control's top-left corner; size is its
// window's size.
void paint_control(HDC dc, SIZE size, const Control& control, const PaintContext& context);

// Paints what lies beneath the control in its container: the window's back colour and the
// lower siblings that are drawn here.
void paint_beneath(HDC dc, SIZE size, const Control& control, const PaintContext& context);

}  // namespace zephalin::forms::win32
