// The model's twips as places in Qt's widget units, and the window manager's frame.
#include <QWindow>

#include "forms/qt/backend_impl.h"
#include "forms/qt/qt_widgets.h"
#include "forms/twips.h"

namespace zephalin::qt {

// A line needs its two ends as well as a box, since the box alone does not tell which diagonal to
// draw. With a negative Width or Height the second end lies left of or above the first, so the box
// is normalized and the ends are passed relative to its corner.
void Backend::Impl::place(forms::Control& control, QWidget& widget) {
    if (control.kind() == forms::Kind::Line) {
        const QPoint from(to_x(control.Left), to_y(control.Top));
        const QPoint to(to_x(control.Left + control.Width), to_y(control.Top + control.Height));
        const QRect box = QRect(from, to).normalized();
        widget.setGeometry(box);
        static_cast<LineWidget&>(widget).set_ends(from - box.topLeft(), to - box.topLeft());
        return;
    }
    const forms::PixelRect edges =
        forms::to_pixels(control.Left, control.Top, control.Width, control.Height, twips_per_unit_x,
                         twips_per_unit_y);
    widget.setGeometry(edges.left, edges.top, edges.width(), edges.height());
}

// At 96 dpi a unit is 15 twips, so 1500 twips give 100.
int Backend::Impl::to_x(std::int32_t twips) const {
    return forms::to_pixels(twips, twips_per_unit_x);
}

int Backend::Impl::to_y(std::int32_t twips) const {
    return forms::to_pixels(twips, twips_per_unit_y);
}

void Backend::Impl::update_frame_height() {
    // Without a native window there is no frame to measure yet.
    if (!window || !window->windowHandle()) return;
    const QMargins margins = window->windowHandle()->frameMargins();
    const std::int32_t twips = forms::to_twips(margins.top() + margins.bottom(), twips_per_unit_y);
    // The model hears only of a change: margins of 30 and 5 at 15 twips a unit make 525, passed on
    // once.
    if (twips != form.frame_height())
        forms::guarded([this, twips] { form.set_frame_height(twips); });
}

}  // namespace zephalin::qt
