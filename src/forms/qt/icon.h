// The window's icon, drawn by code so that no image file has to ship with the program.
#pragma once

#include <QIcon>
#include <QImage>

namespace zephalin::qt {

// 16 x 16: red, green, blue and yellow squares of 6 x 6, with transparent margins and gaps.
QImage window_icon_image();
QIcon window_icon();

}  // namespace zephalin::qt
