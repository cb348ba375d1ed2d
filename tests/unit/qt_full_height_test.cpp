// Each face's full height is measured once, however many widgets draw in it, and again for a
// face that is new: another font, another resolution, the installed fonts changed.
#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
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
