/*
 * Draws the custom controls with GDI and keeps the off-screen bitmap they are drawn into.
 * paint_control picks the drawing by kind, and kinds that let the background through first call
 * paint_beneath, which calls paint_control again for the siblings lower down. Each of these calls
 * draws from (0, 0), so the viewport origin is moved before a nested call and put back after it. A
 * paint runs between PaintBuffer's begin and end, and end undoes the colours and modes that the
 * drawing leaves changed in the context.
 */
#include "forms/win32/paint.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "forms/font_fit.h"

#include "platform/win32/dib_pixel.h"
#include "platform/win32/unicode.h"

namespace zephalin::forms::win32 {

// Measures sample letters one by one and keeps the furthest reach on either side of the baseline.
// Without a screen context both values stay 0.
FullHeight full_height(HFONT font) {
    FullHeight height;
    const HDC screen = GetDC(nullptr);
    if (!screen) return height;
    const HGDIOBJ old = SelectObject(screen, font);
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(screen, &metrics)) height = {metrics.tmAscent, metrics.tmDescent};
    // The ink itself: the descent a face declares may be far deeper than any letter goes.
    FullHeight ink;
    // Each entry is a fixed-point pair, fraction first, so {0, 1} is 1.0 and the glyphs are
    // measured unscaled.
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    for (const wchar_t letter : std::wstring_view(L"\u00C5\u00C9\u00CE\u00D6\u00DC\u00C7gjpqy|")) {
        GLYPHMETRICS glyph{};
        // A face without outlines can fail here for each letter; ink.ascent then stays 0 and the
        // declared metrics are returned.
        if (GetGlyphOutlineW(screen, letter, GGO_METRICS, &glyph, 0, nullptr, &identity) ==
            GDI_ERROR)
            continue;
        // The origin is the top of the glyph's box above the baseline: a box 12 high with its top
        // at 9 reaches 3 below. A letter that ends above the baseline gives a negative depth,
        // which max discards.
        const int top = glyph.gmptGlyphOrigin.y;
        ink.ascent = std::max(ink.ascent, top);
        ink.descent = std::max(ink.descent, static_cast<int>(glyph.gmBlackBoxY) - top);
    }
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return ink.ascent > 0 ? ink : height;
}

void draw_line(HDC dc, const RECT& box, const std::wstring& text, FullHeight height, bool centred) {
    // With these alignments y means the baseline and x the middle or the left edge of the text: a
    // box from 10 to 50 centres it on 30.
    const UINT old_align = SetTextAlign(dc, TA_BASELINE | (centred ? TA_CENTER : TA_LEFT));
    const int x = centred ? (box.left + box.right) / 2 : box.left;
    const int baseline =
        centred_baseline(static_cast<int>(box.top), static_cast<int>(box.bottom - box.top),
                         height.ascent, height.descent);
    ExtTextOutW(dc, x, baseline, ETO_CLIPPED, &box, text.c_str(), static_cast<UINT>(text.size()),
                nullptr);
    SetTextAlign(dc, old_align);
}

namespace {

COLORREF resolved(const PaintContext& context, Color color) {
    return static_cast<COLORREF>(context.form.resolve(color));
}

void fill(HDC dc, const RECT& rect, COLORREF color) {
    SetDCBrushColor(dc, color);
    // The stock DC brush takes its colour from the context, so there is no brush to create or
    // delete for each colour.
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// Every border and outline is a plain one-pixel line in the window-text colour.
void outline(HDC dc, const RECT& rect, const PaintContext& context) {
    SetDCBrushColor(dc, resolved(context, kSystemWindowText));
    FrameRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void paint_label(HDC dc, const RECT& rect, const Label& label, const PaintContext& context) {
    fill(dc, rect, resolved(context, label.BackColor));
    outline(dc, rect, context);
    const std::wstring caption = platform::win32::to_wide(label.Caption.get());
    if (caption.empty()) return;
    // PaintBuffer keeps its font selected between paints, so usually nothing needs selecting;
    // old_font then stays null and nothing is put back.
    const bool selected = GetCurrentObject(dc, OBJ_FONT) == context.font;
    const HGDIOBJ old_font = selected ? nullptr : SelectObject(dc, context.font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, resolved(context, label.ForeColor));
    RECT text = rect;
    // Keeps the text, which is clipped to this box, off the one-pixel border.
    InflateRect(&text, -1, -1);
    draw_line(dc, text, caption, context.font_height, true);
    if (old_font) SelectObject(dc, old_font);
}

void paint_line(HDC dc, SIZE size, const Line& line, const PaintContext& context) {
    paint_beneath(dc, size, line, context);
    const RECT box = native_rect(line, context.scale);
    // Both ends are scaled as positions in the container and only then made relative to the box,
    // so they round the same way as the other positions on the form.
    const int x1 = context.scale.px(line.Left) - box.left;
    const int y1 = context.scale.px(line.Top) - box.top;
    const int x2 = context.scale.px(line.Left + line.Width) - box.left;
    const int y2 = context.scale.px(line.Top + line.Height) - box.top;
    const HGDIOBJ old_pen = SelectObject(dc, GetStockObject(DC_PEN));
    SetDCPenColor(dc, resolved(context, kSystemWindowText));
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    // LineTo leaves out its end point: from x 2 to 5 it sets 2, 3 and 4. A line of no length would
    // therefore draw nothing without this pixel.
    if (x1 == x2 && y1 == y2) SetPixel(dc, x1, y1, resolved(context, kSystemWindowText));
    SelectObject(dc, old_pen);
}

// Pixel for pixel as the model stretches it, so that both products show the same blocks.
void paint_image(HDC dc, SIZE size, const Image& image, const PaintContext& context) {
    const RECT rect{0, 0, size.cx, size.cy};
    const Picture shown = image.shown();
    if (shown.empty()) {
        paint_beneath(dc, size, image, context);
    } else {
        std::vector<std::uint32_t> bgra(shown.pixels->size());
        for (std::size_t i = 0; i < bgra.size(); ++i) {
            // The same exchange of red and blue turns a Color value into a DIB pixel.
            bgra[i] = static_cast<std::uint32_t>(
                platform::win32::color_from_bgra(static_cast<std::uint32_t>((*shown.pixels)[i])));
        }
        const BITMAPINFO info = platform::win32::top_down_dib(shown.width, shown.height);
        // Placed at (1, 1) to leave room for the outline, which is drawn afterwards and so wins
        // wherever the two overlap.
        SetDIBitsToDevice(dc, 1, 1, static_cast<DWORD>(shown.width),
                          static_cast<DWORD>(shown.height), 0, 0, 0,
                          static_cast<UINT>(shown.height), bgra.data(), &info, DIB_RGB_COLORS);
    }
    outline(dc, rect, context);
}

}  // namespace

void paint_control(HDC dc, SIZE size, const Control& control, const PaintContext& context) {
    const RECT rect{0, 0, size.cx, size.cy};
    switch (control.kind()) {
        case Kind::Label:
            paint_label(dc, rect, static_cast<const Label&>(control), context);
            break;
        case Kind::Shape:
            fill(dc, rect, resolved(context, static_cast<const Shape&>(control).BackColor));
            outline(dc, rect, context);
            break;
        case Kind::Line:
            paint_line(dc, size, static_cast<const Line&>(control), context);
            break;
        case Kind::Image:
            paint_image(dc, size, static_cast<const Image&>(control), context);
            break;
        case Kind::Frame:
            paint_beneath(dc, size, control, context);
            break;
        default:
            break;
    }
}

// Works from the back forwards: first the container, up through nested frames to the form's plain
// colour, then the siblings. The recursion ends because each step goes either out to a container
// or back to an earlier sibling.
void paint_beneath(HDC dc, SIZE size, const Control& control, const PaintContext& context) {
    const Control* container = control.container();
    if (!container) return;
    const RECT self = native_rect(control, context.scale);
    POINT old_origin;
    if (container->kind() == Kind::Form) {
        fill(dc, RECT{0, 0, size.cx, size.cy}, resolved(context, context.form.BackColor));
    } else {
        // A frame is transparent: what lies beneath it shows through.
        const RECT frame = native_rect(*container, context.scale);
        // For a control at (10, 5) in the frame, the frame's own origin moves to (-10, -5), which
        // brings the part under the control to (0, 0). Offsets add up through nested frames.
        OffsetViewportOrgEx(dc, -self.left, -self.top, &old_origin);
        paint_beneath(dc, SIZE{frame.right - frame.left, frame.bottom - frame.top}, *container,
                      context);
        SetViewportOrgEx(dc, old_origin.x, old_origin.y, nullptr);
    }
    for (const Control* sibling : context.form.controls()) {
        // The list runs from lowest to highest, so whatever follows the control lies above it and
        // must not show through.
        if (sibling == &control) break;
        if (sibling->container() != container || !sibling->Visible) continue;
        const Kind kind = sibling->kind();
        if (kind != Kind::Label && kind != Kind::Shape && kind != Kind::Line && kind != Kind::Image)
            continue;
        const RECT other = native_rect(*sibling, context.scale);
        // A sibling at 30 beside a control at 10 is drawn from 20.
        OffsetViewportOrgEx(dc, other.left - self.left, other.top - self.top, &old_origin);
        paint_control(dc, SIZE{other.right - other.left, other.bottom - other.top}, *sibling,
                      context);
        SetViewportOrgEx(dc, old_origin.x, old_origin.y, nullptr);
    }
}

PaintBuffer::~PaintBuffer() {
    release();
}

void PaintBuffer::forget(HFONT font) {
    // Clearing font_ also makes begin select again if a later font gets the same handle value.
    // Call this outside a begin and end pair: the state that end restores still has the font
    // selected.
    if (!dc_ || font_ != font) return;
    SelectObject(dc_, old_font_);
    font_ = nullptr;
}

// The font and bitmap are selected out before anything is deleted, since GDI objects must not be
// deleted while a context holds them. The cleared fields make a second call harmless.
void PaintBuffer::release() {
    if (dc_ && font_) SelectObject(dc_, old_font_);
    font_ = nullptr;
    if (dc_ && old_) SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    old_ = nullptr;
    size_ = {0, 0};
}

HDC PaintBuffer::begin(HDC target, SIZE size, HFONT font) {
    if (size.cx > size_.cx || size.cy > size_.cy) {
        // Each side grows by itself: a 100 by 20 buffer asked for 50 by 40 becomes 100 by 40. This
        // is worked out before release, which sets size_ to zero.
        const SIZE grown{std::max(size.cx, size_.cx), std::max(size.cy, size_.cy)};
        release();
        dc_ = CreateCompatibleDC(target);
        // A section, not a bitmap of the display's: drawn in the process itself, whereas text
        // into a display bitmap goes through the X server under Wine, and reads the X resource
        // files again for every font it selects.
        const BITMAPINFO info = platform::win32::top_down_dib(grown.cx, grown.cy);
        void* bits = nullptr;
        bitmap_ = dc_ ? CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        if (!bitmap_) {
            // Drops a context left without a bitmap; size_ is zero again, so the next paint makes
            // a new attempt.
            release();
            return nullptr;
        }
        old_ = SelectObject(dc_, bitmap_);
        size_ = grown;
    }
    if (font && font != font_) {
        const HGDIOBJ old_font = SelectObject(dc_, font);
        // Only the first selection returns the context's original font. Later ones return the
        // previous caller's font, which may be gone by the time old_font_ is needed.
        if (!font_) old_font_ = old_font;
        font_ = font;
    }
    // Saved after the font is selected, so that end restores the rest but leaves the font in place
    // for the next paint.
    saved_ = SaveDC(dc_);
    // Only the requested area is cleared; beyond it the larger bitmap still holds pixels of
    // earlier paints.
    PatBlt(dc_, 0, 0, size.cx, size.cy, BLACKNESS);
    return dc_;
}

void PaintBuffer::end() const {
    if (saved_ != 0) RestoreDC(dc_, saved_);
}

}  // namespace zephalin::forms::win32
