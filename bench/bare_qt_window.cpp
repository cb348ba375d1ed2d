// The floor under the program's start-up: a Qt 6 window of its inner size at 96 dpi
// (182 × 526), filled with one colour (argv[1], "#rrggbb") and nothing else. With --text it
// also shows one line of text in the program's font, so that fonts are loaded as the program
// must. With --sample it reads the pixel under the pointer ten times a second through an Xlib
// connection of its own (a pointer query and a 1 × 1 image, no more): the floor under the
// idle cost. With --labels as well, four labels show each sample's colour and a text of it,
// as the program's rows do: the floor under the cost of a moving pointer.
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <cstring>

// Last: Xlib's macros clash with Qt's names.
#include "bench/root_pixel.h"

namespace {

// Four rows in the colour sampled, each with a text of it, changed only when it changes.
void show(QLabel* const (&rows)[4], long pixel) {
    static long shown = -1;
    if (pixel < 0 || pixel == shown) return;
    shown = pixel;
    const QColor colour(QRgb(static_cast<unsigned>(pixel)));
    const QString texts[4] = {
        colour.name(),
        QStringLiteral("rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue()),
        QStringLiteral("rgb(%1%,%2%,%3%)")
            .arg(colour.red() * 100 / 255)
            .arg(colour.green() * 100 / 255)
            .arg(colour.blue() * 100 / 255),
        QString()};
    for (int i = 0; i < 4; ++i) {
        QPalette palette = rows[i]->palette();
        palette.setColor(QPalette::Window, colour);
        palette.setColor(QPalette::WindowText, colour.lightness() > 127 ? Qt::black : Qt::white);
        rows[i]->setPalette(palette);
        rows[i]->setText(texts[i]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    const char* fill = "#3a7bd5";
    bool sampling = false;
    bool text = false;
    bool labels = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sample") == 0)
            sampling = true;
        else if (std::strcmp(argv[i], "--text") == 0)
            text = true;
        else if (std::strcmp(argv[i], "--labels") == 0)
            labels = true;
        else
            fill = argv[i];
    }

    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(fill));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setFixedSize(182, 526);
    window.setWindowTitle("Bare Qt window");
    QLabel label(&window);
    if (text) {
        QFont font;
        font.setFamilies({QString::fromUtf8("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                          QStringLiteral("IPAGothic")});
        font.setPointSizeF(9.75);
        QApplication::setFont(font);
        label.setText(QStringLiteral("rgb(58,123,213)"));
        label.setGeometry(4, 40, 173, 17);
    }
    QLabel* rows[4] = {};
    if (labels) {
        for (int i = 0; i < 4; ++i) {
            rows[i] = new QLabel(&window);
            rows[i]->setAutoFillBackground(true);
            rows[i]->setGeometry(4, 28 + 20 * i, 173, 17);
        }
    }
    window.show();

    Display* display = sampling ? XOpenDisplay(nullptr) : nullptr;
    QTimer timer;
    if (display) {
        QObject::connect(&timer, &QTimer::timeout, [display, &rows, labels] {
            const long pixel = zephalin::bench::root_pixel(display);
            if (labels) show(rows, pixel);
        });
        timer.start(100);
    }
    const int status = application.exec();
    if (display) XCloseDisplay(display);
    return status;
}
