#include "forms/qt/app_filter.h"

#include <xcb/xcb.h>

#include <QKeyEvent>

#include "forms/qt/backend_impl.h"

namespace zephalin::qt {

namespace {

constexpr std::int32_t kVirtualAlt = 18;
constexpr std::int32_t kVirtualEscape = 27;
// Any other key: the program looks at its presses only, as what makes a chord of a held key.
constexpr std::int32_t kVirtualOther = 255;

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
    const int code = key.key();
    backend_.key_changed(code == Qt::Key_Alt      ? kVirtualAlt
                         : code == Qt::Key_Escape ? kVirtualEscape
                                                  : kVirtualOther,
                         press);
    return false;
}

bool AppFilter::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const auto kind = event->response_type & 0x7F;
    // Once for each key, before Qt hands it to a widget that may act on it.
    if (kind == XCB_KEY_PRESS) backend_.form.user_key_down();
    if (kind == XCB_DESTROY_NOTIFY &&
        reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window_)
        backend_.end_program();
    // A grab of the keyboard (the window manager's Alt+Tab or Alt+F4) takes the keys that come
    // next, releases too, while Qt still counts the window as active.
    if (kind == XCB_FOCUS_OUT) {
        const auto* focus = reinterpret_cast<const xcb_focus_out_event_t*>(event);
        if (focus->event == window_ && focus->mode == XCB_NOTIFY_MODE_GRAB) backend_.release_keys();
    }
    return false;
}

}  // namespace zephalin::qt
