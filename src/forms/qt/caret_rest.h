// The caret's rest as Qt's application-wide flash time: zero stops every caret lit, as GTK's
// do; each blink had repainted its box and flushed it to the X server.
#pragma once

#include <QTimer>

namespace zephalin::qt {

class CaretRest {
  public:
    CaretRest();
    ~CaretRest();
    CaretRest(const CaretRest&) = delete;
    CaretRest& operator=(const CaretRest&) = delete;

    // A key, a click or a focus change: the caret blinks again, for the full time.
    void wake();

  private:
    int flash_time_;
    QTimer rest_;
};

}  // namespace zephalin::qt
