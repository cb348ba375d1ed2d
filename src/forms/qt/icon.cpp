/*
 * Paints four opaque squares into a transparent image and wraps it as an icon.
 */
#include "forms/qt/icon.h"

#include <QPixmap>

namespace zephalin::qt {

QImage window_icon_image() {
    constexpr int kSide = 16;
    constexpr int kSquare = 6;
    constexpr int kNear = 1;                   // the margin
    // 1 + 6 + 2 = 9, so the far squares cover pixels 9 to 14 and leave pixel 15 as the margin.
    constexpr int kFar = kNear + kSquare + 2;  // past the gap
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels; the margins and gaps are never painted later.
    image.fill(Qt::transparent);
    const auto fill = [&image](int left, int top, QRgb color) {
        for (int y = top; y < top + kSquare; ++y)
            for (int x = left; x < left + kSquare; ++x) image.setPixel(x, y, color);
    };
    fill(kNear, kNear, qRgb(255, 0, 0));
    fill(kFar, kNear, qRgb(0, 255, 0));
    fill(kNear, kFar, qRgb(0, 0, 255));
    fill(kFar, kFar, qRgb(255, 255, 0));
    return image;
}

QIcon window_icon() {
    return QIcon(QPixmap::fromImage(window_icon_image()));
}

}  // namespace zephalin::qt
