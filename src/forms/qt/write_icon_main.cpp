// Writes the window's icon as a PNG for the desktop's icon theme: write_icon SIDE FILE.
// The 16-pixel design is enlarged only by whole factors, pixel for pixel, so it stays sharp.
#include <QImage>
#include <QString>
#include <cstdio>

#include "forms/qt/icon.h"

int main(int argc, char** argv) {
    const QImage design = zephalin::qt::window_icon_image();
    bool number = false;
    const int side = argc == 3 ? QString::fromLocal8Bit(argv[1]).toInt(&number) : 0;
    if (!number || side <= 0 || side % design.width() != 0) {
        std::fprintf(stderr, "usage: write_icon SIDE FILE (SIDE a multiple of %d)\n",
                     design.width());
        return 2;
    }
    const QImage icon = design.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!icon.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "write_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
