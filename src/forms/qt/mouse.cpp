// A press on a label to its release: a click, or in drag mode a drag and its drop.
#include <QApplication>

#include "forms/qt/backend_impl.h"
#include "forms/qt/qt_widgets.h"

namespace zephalin::qt {

namespace {

forms::PixelPoint to_point(QPoint point) {
    return {point.x(), point.y()};
}

QRect to_qrect(const forms::PixelRect& rect) {
    return QRect(rect.left, rect.top, rect.width(), rect.height());
}

}  // namespace

void Backend::Impl::press(LabelWidget& widget, QPoint pointer) {
    const QPoint corner = widget.mapToGlobal(QPoint(0, 0));
    label_press.press(
        widget.label(),
        {corner.x(), corner.y(), corner.x() + widget.width(), corner.y() + widget.height()},
        to_point(pointer));
    pointer_moved(pointer);
}

void Backend::Impl::pointer_moved(QPoint pointer) {
    if (const auto shown = label_press.outline(to_point(pointer)))
        outline->show_at(to_qrect(*shown));
}

void Backend::Impl::release(LabelWidget& widget, QPoint pointer) {
    if (label_press.label() != &widget.label()) return;
    forms::Label* under = nullptr;
    if (label_press.dragging()) {
        // Hidden first, so that the outline is not what lies under the pointer.
        outline->hide();
        if (auto* target = dynamic_cast<LabelWidget*>(QApplication::widgetAt(pointer)))
            under = &target->label();
    }
    label_press.release(to_point(pointer), under);
}

}  // namespace zephalin::qt
