#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/Form_Zephalin.h"
#include "forms/twips.h"
#include "tests/support/fake_platform.h"

namespace zephalin {
namespace {

// Each screen pixel tells where it is, so a buffer shows which spot it holds.
platform::Color spot(std::int32_t x, std::int32_t y) {
    return forms::rgb(x & 0xFF, y & 0xFF, 0x40);
}

class ZoomTest : public ::testing::Test {
  protected:
    ZoomTest() { fake.screen = spot; }
    testing::FakePlatform fake;
    Form_Zephalin form{fake, Version{1, 0, 0}};
};

TEST_F(ZoomTest, BuffersAreOddSoThePointerPixelIsTheCentre) {
    const std::int32_t sides[] = {89, 43, 21};
    for (auto& buffer : form.Picture_Capture_Base) {
        EXPECT_EQ(buffer.ScaleWidth(), sides[buffer.Index]);
        EXPECT_EQ(buffer.ScaleHeight(), sides[buffer.Index]);
    }
}

// Along the image's middle row, how many image pixels each buffer pixel fills, in order.
std::vector<std::int32_t> runs_across(const forms::Picture& shown) {
    std::vector<std::int32_t> runs;
    const forms::Color* row =
        shown.pixels->data() + static_cast<std::ptrdiff_t>(shown.height / 2) * shown.width;
    for (std::int32_t x = 0; x < shown.width; ++x) {
        if (x > 0 && row[x] == row[x - 1])
            ++runs.back();
        else
            runs.push_back(1);
    }
    return runs;
}

// At every resolution each buffer pixel fills 2, 4 or 8 pixels of the image, or one more where
// the image's side is not a whole number of them, and the image's centre shows the buffer's.
TEST_F(ZoomTest, AtEachResolutionEveryBufferPixelFillsItsMagnificationOrOneMore) {
    const struct {
        int dpi;
        std::int32_t image_side;  // inside its border
        std::int32_t sides[3];
    } cases[] = {
        {96, 179, {89, 43, 21}},   {120, 224, {111, 55, 27}},  {144, 270, {135, 67, 33}},
        {192, 360, {179, 89, 45}}, {240, 451, {225, 111, 55}},
    };
    const std::int32_t times[] = {2, 4, 8};
    for (const auto& c : cases) {
        Form_Zephalin at{fake, Version{1, 0, 0}};
        const double twips_per_pixel = forms::twips_per_pixel(c.dpi);
        at.attach(nullptr, nullptr, 0, twips_per_pixel, twips_per_pixel, {});
        fake.pointer = {300, 200};
        for (auto& buffer : at.Picture_Capture_Base) {
            const std::int32_t magnification = times[buffer.Index];
            SCOPED_TRACE(::testing::Message() << c.dpi << " dpi, x" << magnification);
            EXPECT_EQ(buffer.ScaleWidth(), c.sides[buffer.Index]);
            EXPECT_EQ(buffer.ScaleHeight(), c.sides[buffer.Index]);
            at.Option_Zoom(buffer.Index).user_choose();
            at.Capture_Zoom();
            const forms::Picture shown = at.Image_Capture.shown();
            ASSERT_EQ(shown.width, c.image_side);
            ASSERT_EQ(shown.height, c.image_side);
            const std::vector<std::int32_t> runs = runs_across(shown);
            EXPECT_EQ(std::ssize(runs), buffer.ScaleWidth());
            for (std::int32_t run : runs) {
                EXPECT_GE(run, magnification);
                EXPECT_LE(run, magnification + 1);
            }
            const std::int32_t centre = buffer.ScaleWidth() / 2;
            EXPECT_EQ((*shown.pixels)[static_cast<std::size_t>(c.image_side / 2) *
                                      static_cast<std::size_t>(c.image_side + 1)],
                      buffer.pixel(centre, centre));
        }
    }
}

// At 96 dpi the image shows what both products showed when each stretched on its own: the
// pixel nearest each image pixel's centre, so these buffer pixels fill one image pixel more.
TEST_F(ZoomTest, At96DpiTheWiderBuffersPixelsAreTheStretchingsOwn) {
    const std::vector<std::int32_t> wider[] = {
        {44}, {3, 9, 15, 21, 27, 33, 39}, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}};
    const std::int32_t times[] = {2, 4, 8};
    fake.pointer = {300, 200};
    for (const auto& buffer : form.Picture_Capture_Base) {
        form.Option_Zoom(buffer.Index).user_choose();
        form.Capture_Zoom();
        const std::vector<std::int32_t> runs = runs_across(form.Image_Capture.shown());
        std::vector<std::int32_t> widened;
        for (std::size_t i = 0; i < runs.size(); ++i)
            if (runs[i] > times[buffer.Index]) widened.push_back(static_cast<std::int32_t>(i));
        EXPECT_EQ(widened, wider[buffer.Index]) << "x" << times[buffer.Index];
    }
}

TEST_F(ZoomTest, SourceCornerRoundsHalfToEven) {
    // An 87-pixel buffer: 100 - 43.5 rounds down to 56, 101 - 43.5 up to 58.
    form.Picture_Capture_Base(0).Width = 89 * 15;  // 89 - 2 border = 87 inside
    form.Picture_Capture_Base(0).Height = 89 * 15;
    ASSERT_EQ(form.Picture_Capture_Base(0).ScaleWidth(), 87);
    const std::pair<std::int32_t, std::int32_t> cases[] = {{100, 56}, {101, 58}};
    for (const auto& [x, left] : cases) {
        fake.blit_sources.clear();
        fake.pointer = {x, x};
        form.Capture_Zoom();
        ASSERT_EQ(fake.blit_sources.size(), 1u);
        EXPECT_EQ(fake.blit_sources[0].x, left);
        EXPECT_EQ(fake.blit_sources[0].y, left);
    }
}

TEST_F(ZoomTest, CaptureFillsAllThreeBuffersFromOnePointerReadingAndOneScreenRead) {
    fake.pointer = {301, 200};
    fake.forget_calls();
    form.Capture_Zoom();
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "GetCursorPos"), 1);
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "BitBlt"), 1);
    // 301 - 44.5, 301 - 21.5 and 301 - 10.5 (200 - ...), each rounded to the even neighbour.
    const platform::Point corners[] = {{256, 156}, {280, 178}, {290, 190}};
    for (auto& buffer : form.Picture_Capture_Base) {
        const platform::Point corner = corners[buffer.Index];
        EXPECT_EQ(buffer.pixel(0, 0), spot(corner.x, corner.y)) << buffer.Index;
        EXPECT_EQ(buffer.pixel(301 - corner.x, 200 - corner.y), spot(301, 200)) << buffer.Index;
        const std::int32_t last = buffer.ScaleWidth() - 1;
        EXPECT_EQ(buffer.pixel(last, last), spot(corner.x + last, corner.y + last)) << buffer.Index;
    }
}

TEST_F(ZoomTest, ImageShowsTheChosenBufferAndOptionsOnlySwitchBetweenThem) {
    const struct {
        int selected;
        std::int32_t side;
    } cases[] = {{0, 89}, {1, 43}, {2, 21}};
    for (const auto& c : cases) {
        form.Option_Zoom(c.selected).user_choose();
        form.Capture_Zoom();
        EXPECT_EQ(form.Image_Capture.Picture.get().width, c.side);
    }
    // Choosing another magnification shows the same moment without capturing again.
    fake.forget_calls();
    fake.screen = [](std::int32_t, std::int32_t) { return 0; };
    form.Option_Zoom(0).user_choose();
    EXPECT_TRUE(fake.calls.empty());
    const forms::Picture shown = form.Image_Capture.Picture;
    EXPECT_EQ(shown.width, 89);
    EXPECT_EQ((*shown.pixels)[44 * 89 + 44], spot(fake.pointer.x, fake.pointer.y));
}

TEST_F(ZoomTest, NearAnEdgeTheSquareIsNotMovedAndOffScreenShowsTheBackground) {
    // A capture in the open first fills every buffer, so that what lies off screen next time
    // shows whether the buffer was cleared in between.
    fake.pointer = {300, 200};
    form.Capture_Zoom();
    fake.pointer = {0, 0};
    form.Capture_Zoom();
    // Where the screen's corner lands in each buffer: its half side, rounded to even.
    const std::int32_t corner_at[] = {44, 22, 10};
    for (const forms::PictureBox& buffer : form.Picture_Capture_Base) {
        const std::int32_t at = corner_at[buffer.Index];
        const std::int32_t last = buffer.ScaleWidth() - 1;
        EXPECT_EQ(buffer.pixel(at, at), spot(0, 0)) << buffer.Index;
        EXPECT_EQ(buffer.pixel(0, 0), forms::kWhite) << buffer.Index;  // the window colour
        EXPECT_EQ(buffer.pixel(at - 1, at), forms::kWhite) << buffer.Index;
        EXPECT_EQ(buffer.pixel(last, last), spot(last - at, last - at)) << buffer.Index;
    }
}

TEST_F(ZoomTest, BufferOfAnotherBackgroundKeepsItsOwnOffTheScreen) {
    form.Picture_Capture_Base(2).BackColor = 255;
    fake.pointer = {0, 0};
    form.Capture_Zoom();
    EXPECT_EQ(form.Picture_Capture_Base(2).pixel(0, 0), 255);
    EXPECT_EQ(form.Picture_Capture_Base(2).pixel(10, 10), spot(0, 0));
    EXPECT_EQ(form.Picture_Capture_Base(1).pixel(0, 0), forms::kWhite);
}

TEST_F(ZoomTest, UnchangedCaptureLeavesTheImageAsItIs) {
    fake.pointer = {300, 200};
    form.Capture_Zoom();
    const forms::Picture first = form.Image_Capture.Picture;
    form.Capture_Zoom();
    // The same picture, not an equal copy: the image is not painted again.
    EXPECT_EQ(form.Image_Capture.Picture.get().pixels, first.pixels);
    fake.pointer = {310, 200};
    form.Capture_Zoom();
    ASSERT_NE(form.Image_Capture.Picture.get().pixels, first.pixels);
    EXPECT_EQ((*form.Image_Capture.Picture.get().pixels)[44 * 89 + 44], spot(310, 200));
}

// A monitor left of the primary lies at negative x: the square there is the screen's, and
// only what lies beyond the leftmost monitor's edge is background.
TEST_F(ZoomTest, OnAMonitorLeftOfThePrimaryTheSquareIsCopiedFromNegativeCoordinates) {
    fake.screen_left = -1280;
    fake.screen_width = 2560;
    const struct {
        platform::Point pointer;
        std::int32_t blank_columns;  // of the 89-pixel buffer, left of the screen's edge
    } cases[] = {{{-640, 300}, 0}, {{-2, 300}, 0}, {{-1270, 300}, 34}};
    for (const auto& c : cases) {
        fake.pointer = c.pointer;
        form.Capture_Zoom();
        const forms::PictureBox& buffer = form.Picture_Capture_Base(0);
        const std::int32_t corner_x = c.pointer.x - 44;  // from an even x, -44.5 rounds to -44
        const std::int32_t corner_y = c.pointer.y - 44;
        for (std::int32_t x = 0; x < buffer.ScaleWidth(); x += 8) {
            const forms::Color expected =
                x < c.blank_columns ? forms::kWhite : spot(corner_x + x, corner_y + 44);
            EXPECT_EQ(buffer.pixel(x, 44), expected) << "column " << x << " at " << c.pointer.x;
        }
    }
}

TEST_F(ZoomTest, OptionBeforeAnyCaptureShowsOnlyTheBackground) {
    form.Option_Zoom(1).user_choose();
    const forms::Picture shown = form.Image_Capture.Picture;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.width, 43);
    for (forms::Color pixel : *shown.pixels) ASSERT_EQ(pixel, forms::kWhite);
}

TEST_F(ZoomTest, EscCapturesAlsoWhileThePanelIsFolded) {
    form.Label_Image_ONOFF.raise_click();
    fake.keys_down[platform::VK_ESCAPE] = true;
    form.Timer_Main_Timer();
    EXPECT_FALSE(form.Image_Capture.Picture.get().empty());
}

}  // namespace
}  // namespace zephalin
