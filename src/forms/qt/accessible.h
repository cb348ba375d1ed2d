// The program's own widgets as a screen reader meets them through Qt's AT-SPI bridge: each
// says what the model says of its control.
#pragma once

class QWidget;

namespace zephalin::forms {
class Control;
}

namespace zephalin::qt {

// Once, before the first widget is made.
void install_accessibility();
// The widget stands for the control to a screen reader.
void make_accessible(QWidget& widget, forms::Control& control);
// Tells a listening screen reader what the control now says; nothing when none listens.
void announce(QWidget& widget, const forms::Control& control);

}  // namespace zephalin::qt
