/*
 * Measures how far a font's letters reach above and below the baseline, and centres a line of text
 * by those two numbers. FullHeights keeps the measurements, so that a repeated lookup of the same
 * face skips the measuring.
 */
#include "forms/qt/full_height.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <algorithm>
#include <utility>

#include "forms/font_fit.h"

namespace zephalin::qt {

FullHeight full_height(const QFont& font) {
    const QFontMetrics metrics(font);
    const QRect ink =
        metrics.boundingRect(QStringLiteral(u"\u00C5\u00C9\u00CE\u00D6\u00DC\u00C7gjpqy|"));
    // QRect's bottom() is the last row inside, hence the + 1: ink from row -12 to row 3 gives 12
    // above the baseline and 4 from it down.
    return {std::max(metrics.ascent(), -ink.top()), std::max(metrics.descent(), ink.bottom() + 1)};
}

int baseline_in(const QRect& box, FullHeight full) {
    return forms::centred_baseline(box.top(), box.height(), full.ascent, full.descent);
}

FullHeights::FullHeights(Measure measure) : measure_(std::move(measure)) {
    if (qGuiApp)
        fonts_installed_ = QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged,
                                            [this] { faces_.clear(); });
}

FullHeights::~FullHeights() {
    // The connected lambda holds this and has no context object to end it, so it must not outlive
    // the cache.
    QObject::disconnect(fonts_installed_);
}

FullHeight FullHeights::of(const QFont& font) {
    const qreal dpi = QFontMetricsF(font).fontDpi();
    const auto known = std::find_if(faces_.begin(), faces_.end(), [&](const Face& face) {
        return face.dpi == dpi && face.font == font;
    });
    if (known != faces_.end()) return known->full;
    // The face measured longest ago goes first; a hit does not renew its place.
    if (faces_.size() == kMostFaces) faces_.erase(faces_.begin());
    faces_.push_back({font, dpi, measure_(font)});
    return faces_.back().full;
}

}  // namespace zephalin::qt
