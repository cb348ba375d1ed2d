#include "forms/qt/app_filter.h"

#include <xcb/xcb.h>

#include <QKeyEvent>

#include "forms/qt/backend_impl.h"

namespace zephalin::qt {

namespace {

constexpr std::int32_t kVirtualAlt = 18;
constexpr std::int32_t kVirtualEscape = 27;

}  // namespace

bool AppFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::FocusIn)
        caret_.wake();
    const bool press = type == QEvent::KeyPress;
    // A key event reaches the window and then each widget on its way: count it once.
    if ((!press && type != QEvent::KeyRelease) || !watched->isWidgetType()) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (key.isAutoRepeat()) return false;
    if (key.key() == Qt::Key_Alt) backend_.key_changed(kVirtualAlt, press);
    if (key.key() == Qt::Key_Escape) backend_.key_changed(kVirtualEscape, press);
    return false;
}

bool AppFilter::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
        reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window_)
        backend_.end_program();
    return false;
}

}  // namespace zephalin::qt
