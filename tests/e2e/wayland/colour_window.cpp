// A Wayland client that fills the monitor with known colours: the background, then rectangles.
// Usage: zephalin_wayland_colours #rrggbb [x,y,width,height,#rrggbb ...]
#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QStringList>
#include <QWidget>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

struct Patch {
    QRect area;
    QColor color;
};

class Colours final : public QWidget {
  public:
    Colours(QColor background, std::vector<Patch> patches)
        : background_(background), patches_(std::move(patches)) {
        // Without a frame no title bar pushes the contents down, so a patch's coordinates are the
        // monitor's own once the window sits at its top left corner.
        setWindowFlag(Qt::FramelessWindowHint);
        setWindowTitle(QStringLiteral("colours"));
        // Equal to kMonitorSize in gnome_desktop.h; a smaller window would leave part of the
        // monitor uncovered.
        resize(1280, 1024);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), background_);
        // Patches are drawn in argument order, so where two overlap the later one covers the
        // earlier.
        for (const Patch& patch : patches_) painter.fillRect(patch.area, patch.color);
    }

  private:
    QColor background_;
    std::vector<Patch> patches_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        std::fputs("usage: zephalin_wayland_colours #rrggbb [x,y,width,height,#rrggbb ...]\n",
                   stderr);
        return 2;
    }
    std::vector<Patch> patches;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QStringList parts = arguments[i].split(QLatin1Char(','));
        // "600,0,200,1024,#ff0000" gives five parts and a red strip over x 600 to 799; any other
        // number of parts ends the program before a window shows.
        if (parts.size() != 5) return 2;
        patches.push_back(
            {QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()),
             QColor(parts[4])});
    }
    Colours window(QColor(arguments[1]), std::move(patches));
    window.show();
    return application.exec();
}
