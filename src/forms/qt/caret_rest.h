// A text caret blinks for a while after the last key, click or focus change and then stays
// lit, as GTK's do: each blink repaints its box and flushes it to the X server, which was a
// third of what an idle window cost.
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
