// A press of the mouse button on a label, to its release: a click, or in drag mode the drag of
// the label and its drop. Positions are screen pixels.
#pragma once

#include <optional>

#include "forms/controls.h"
#include "forms/twips.h"

namespace zephalin::forms {

struct PixelPoint {
    int x = 0;
    int y = 0;
};

class LabelPress {
  public:
    // The label's place on the screen and the pointer, at the press.
    void press(Label& label, PixelRect on_screen, PixelPoint pointer);
    // The press ended without a release on this window (capture lost, Unload).
    void cancel() noexcept { label_ = nullptr; }

    Label* label() const noexcept { return label_; }
    bool dragging() const noexcept { return label_ && drag_; }
    // Where the drag's outline goes: the label's rectangle, moved with the pointer.
    std::optional<PixelRect> outline(PixelPoint pointer) const;

    // Raises the label's Click when the pointer is still on it, or, when dragging, the DragDrop
    // of `under`, the label beneath the pointer (found with the outline hidden), if any.
    void release(PixelPoint pointer, Label* under);

  private:
    Label* label_ = nullptr;
    bool drag_ = false;
    PixelRect rect_;
    PixelPoint origin_;
};

// A key on the focused label does what a click in place does: in drag mode, a drop on itself.
void activate(Label& label);

}  // namespace zephalin::forms
