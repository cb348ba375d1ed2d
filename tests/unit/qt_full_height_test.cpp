// A face's full height holds the ink of its letters, and each face is measured once, however
// many widgets draw in it, and again for a face that is new: another font, another resolution,
// the installed fonts changed.
#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <vector>

#include "forms/qt/full_height.h"

namespace zephalin::qt {
namespace {

// Distinct for each size and weight, so that a face given another's height shows.
FullHeight made_up_height(const QFont& font) {
    return {font.pointSize() * 10 + font.weight() / 100, font.pointSize()};
}

struct CountedMeasure {
    std::vector<QFont> measured;
    FullHeights heights{[this](const QFont& font) {
        measured.push_back(font);
        return made_up_height(font);
    }};
};

void expect_same(FullHeight got, FullHeight want) {
    EXPECT_EQ(got.ascent, want.ascent);
    EXPECT_EQ(got.descent, want.descent);
}

QFont sans(int points, QFont::Weight weight = QFont::Normal) {
    return QFont(QStringLiteral("DejaVu Sans"), points, weight);
}

// How many rows of pixels the letters drawn on a baseline ink above it and from it down.
struct InkRows {
    int above = 0;
    int below = 0;
};

InkRows ink_rows(const QFont& font, QImage& image, const QString& letters) {
    image.fill(Qt::white);
    const int baseline = image.height() / 2;
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(4, baseline, letters);
    }
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != QColor(Qt::white).rgb()) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    if (top < 0) return {};
    return {baseline - top, bottom - baseline + 1};
}

// Many faces declare a descent that stops a row short of the ink of g or |, and an ascent
// below the accents on capitals; at some sizes DejaVu Sans does both.
TEST(FullHeight, HoldsTheInkOfTheDeepestAndTallestLetters) {
    QImage image(400, 200, QImage::Format_RGB32);
    for (int points = 6; points <= 40; ++points) {
        const QFont font(sans(points), &image);
        const FullHeight full = full_height(font);
        const InkRows deep = ink_rows(font, image, QStringLiteral("gjpqy|"));
        const InkRows tall =
            ink_rows(font, image, QStringLiteral(u"\u00C5\u00C9\u00CE\u00D6\u00DC\u00C7"));
        ASSERT_GT(deep.below, 0) << points << " points: nothing drawn";
        EXPECT_GE(full.descent, deep.below) << points << " points";
        EXPECT_GE(full.ascent, tall.above) << points << " points";
    }
}

TEST(FullHeights, MeasuresEachFaceOnce) {
    CountedMeasure count;
    const std::vector<QFont> drawn{
        sans(9), sans(9), sans(12), sans(9, QFont::Bold), sans(12), sans(9), sans(9, QFont::Bold)};
    for (const QFont& font : drawn) expect_same(count.heights.of(font), made_up_height(font));
    ASSERT_EQ(count.measured.size(), 3U);
    EXPECT_EQ(count.measured[0], sans(9));
    EXPECT_EQ(count.measured[1], sans(12));
    EXPECT_EQ(count.measured[2], sans(9, QFont::Bold));
}

// QFont's equality leaves out the resolution a widget's font is made for.
TEST(FullHeights, AnotherResolutionIsAnotherFace) {
    CountedMeasure count;
    QImage at_144_dpi(1, 1, QImage::Format_RGB32);
    at_144_dpi.setDotsPerMeterX(5669);
    at_144_dpi.setDotsPerMeterY(5669);
    const QFont plain = sans(9);
    const QFont for_image(plain, &at_144_dpi);
    ASSERT_EQ(plain, for_image);
    count.heights.of(plain);
    count.heights.of(for_image);
    count.heights.of(plain);
    count.heights.of(for_image);
    EXPECT_EQ(count.measured.size(), 2U);
}

TEST(FullHeights, MeasuresAgainWhenTheInstalledFontsChange) {
    CountedMeasure count;
    count.heights.of(sans(9));
    emit qGuiApp->fontDatabaseChanged();
    count.heights.of(sans(9));
    count.heights.of(sans(9));
    EXPECT_EQ(count.measured.size(), 2U);
}

TEST(FullHeights, KeepsTheFacesOfTheWindowWhenOneSizeChangesOverAndOver) {
    CountedMeasure count;
    for (int points = 6; points < 40; ++points) count.heights.of(sans(points));
    count.measured.clear();
    for (int points = 38; points < 40; ++points)
        expect_same(count.heights.of(sans(points)), made_up_height(sans(points)));
    EXPECT_TRUE(count.measured.empty());
}

}  // namespace
}  // namespace zephalin::qt

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
