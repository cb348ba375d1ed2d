/*
 * Stops the blinking once a single-shot timer runs out with no wake(), and puts back the flash
 * time saved at construction on wake() or destruction.
 */
#include "forms/qt/caret_rest.h"

#include <QApplication>

#include "forms/caret.h"

namespace zephalin::qt {

CaretRest::CaretRest() : flash_time_(QApplication::cursorFlashTime()) {
    rest_.setSingleShot(true);
    rest_.setInterval(forms::kCaretRestAfter);
    QObject::connect(&rest_, &QTimer::timeout, &rest_, [] { QApplication::setCursorFlashTime(0); });
    rest_.start();
}

CaretRest::~CaretRest() {
    QApplication::setCursorFlashTime(flash_time_);
}

void CaretRest::wake() {
    if (QApplication::cursorFlashTime() != flash_time_)
        QApplication::setCursorFlashTime(flash_time_);
    // Restarting a running timer begins its interval anew, so steady typing keeps the caret
    // blinking.
    rest_.start();
}

}  // namespace zephalin::qt
