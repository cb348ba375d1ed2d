// Key state for the platform, the caret's rest, and the window's end when something else
// destroys it (Qt itself does not treat that as a close).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QWidget>

#include "forms/qt/caret_rest.h"
#include "forms/qt/qt_backend.h"

namespace zephalin::qt {

class AppFilter final : public QObject, public QAbstractNativeEventFilter {
  public:
    AppFilter(Backend::Impl& backend, WId window) : backend_(backend), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override;

  private:
    Backend::Impl& backend_;
    WId window_;
    CaretRest caret_;
};

}  // namespace zephalin::qt
