// How the custom-drawn controls look: labels, shapes, the line, the image, and what shows
// through the transparent ones.
#pragma once

#include <string>

#include "platform/win32/win32_api.h"

#include "forms/form.h"
#include "forms/win32/geometry.h"

namespace zephalin::forms::win32 {

// The ink of a face's tallest and deepest letters about the baseline, accents on capitals
// included: the ascent some faces (IPA Gothic) declare leaves those accents out.
struct FullHeight {
    int ascent = 0;
    int descent = 0;
};
FullHeight full_height(HFONT font);

struct PaintContext {
    const Form& form;
    const Scale& scale;
    HFONT font;
    FullHeight font_height;
};

// One line of text in the box, centred by the font's full height (left-aligned or centred
// across), and clipped at the box, not at the font's line.
void draw_line(HDC dc, const RECT& box, const std::wstring& text, FullHeight height, bool centred);

// Paints the control into dc, whose origin is the control's top-left corner; size is its
// window's size.
void paint_control(HDC dc, SIZE size, const Control& control, const PaintContext& context);

// Paints what lies beneath the control in its container: the window's back colour and the
// lower siblings that are drawn here.
void paint_beneath(HDC dc, SIZE size, const Control& control, const PaintContext& context);

// One off-screen bitmap, a DIB section, that every window's paint on screen draws into first,
// grown to the largest window: a context and a bitmap of its own for each paint cost more than
// the drawing, and the form shows dozens of windows at once.
class PaintBuffer {
  public:
    PaintBuffer() = default;
    ~PaintBuffer();
    PaintBuffer(const PaintBuffer&) = delete;
    PaintBuffer& operator=(const PaintBuffer&) = delete;

    // A context for drawing size pixels that are black, as a new bitmap's are, with font
    // selected and otherwise in the context's first state; nothing when none can be made.
    HDC begin(HDC target, SIZE size, HFONT font);
    void end() const;
    // Before font is deleted.
    void forget(HFONT font);

  private:
    void release();

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    HGDIOBJ old_font_ = nullptr;
    HFONT font_ = nullptr;  // kept selected: each selection of a font costs Wine a lookup
    SIZE size_{0, 0};
    int saved_ = 0;
};

}  // namespace zephalin::forms::win32
