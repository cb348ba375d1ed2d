// How tall a face's letters are, measured once per face for every widget that draws in it.
#pragma once

#include <QFont>
#include <QMetaObject>
#include <QRect>
#include <cstddef>
#include <functional>
#include <vector>

namespace zephalin::qt {

// The ink of a face's tallest and deepest letters about the baseline, accents on capitals
// included: the ascent some faces (IPA Gothic) declare leaves those accents out.
struct FullHeight {
    int ascent = 0;
    int descent = 0;
};
FullHeight full_height(const QFont& font);

// The baseline of one line in the box, the font's full height centred.
int baseline_in(const QRect& box, FullHeight full);

// The full heights of the faces drawn in so far: the window's dozens of labels share one or
// two. A face is the font as QFont compares it and the resolution it is drawn at, which that
// comparison leaves out; a change of the installed fonts may give a font another face.
class FullHeights {
  public:
    using Measure = std::function<FullHeight(const QFont&)>;
    explicit FullHeights(Measure measure = full_height);
    ~FullHeights();
    FullHeights(const FullHeights&) = delete;
    FullHeights& operator=(const FullHeights&) = delete;

    FullHeight of(const QFont& font);

  private:
    struct Face {
        QFont font;
        qreal dpi;
        FullHeight full;
    };
    // More than the window ever has at once; only a face changed over and over reaches it.
    static constexpr std::size_t kMostFaces = 8;

    Measure measure_;
    std::vector<Face> faces_;
    QMetaObject::Connection fonts_installed_;
};

}  // namespace zephalin::qt
