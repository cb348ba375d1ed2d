/*
 * Follows a single press: press() captures the label, its rectangle and its drag mode, and
 * outline() and release() work from that capture.
 */
#include "forms/label_press.h"

namespace zephalin::forms {

void LabelPress::press(Label& label, PixelRect on_screen, PixelPoint pointer) {
    label_ = &label;
    drag_ = label.DragMode == kDragAutomatic;
    rect_ = on_screen;
    origin_ = pointer;
}

std::optional<PixelRect> LabelPress::outline(PixelPoint pointer) const {
    if (!dragging()) return std::nullopt;
    const int dx = pointer.x - origin_.x;
    const int dy = pointer.y - origin_.y;
    return PixelRect{rect_.left + dx, rect_.top + dy, rect_.right + dx, rect_.bottom + dy};
}

void LabelPress::release(PixelPoint pointer, Label* under) {
    Label* const source = label_;
    // Read before label_ is cleared, since dragging() is false without a label; clearing it first
    // means an event handler finds no press in progress.
    const bool drag = dragging();
    label_ = nullptr;
    if (!source) return;
    if (drag) {
        if (under) under->raise_drag_drop(*source);
        return;
    }
    // Right and bottom are exclusive: with left 10 and right 20, x = 19 clicks and x = 20 does
    // not.
    const bool inside = pointer.x >= rect_.left && pointer.x < rect_.right &&
                        pointer.y >= rect_.top && pointer.y < rect_.bottom;
    if (inside) source->raise_click();
}

void activate(Label& label) {
    if (label.DragMode == kDragAutomatic)
        label.raise_drag_drop(label);
    else
        label.raise_click();
}

}  // namespace zephalin::forms
