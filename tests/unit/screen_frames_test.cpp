/*
 * Checks how ScreenFrames answers questions about screen points from what each stream reports: its
 * area, format, frame and cursor. Frames made by distinct_frame give each pixel a colour that
 * encodes its own position, so a wrong row, column, stride or scale shows up as a wrong colour.
 * Streams are addressed by index and set up in the order areas, format, then frame or cursor,
 * because a changed size discards the frame held so far. Cursor positions go in as frame pixels
 * and come out of pointer() as screen points; pixel() and copy() go the other way, from screen
 * points to frame pixels.
 */
#include "platform/wayland/screen_frames.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace zephalin::wayland {
namespace {

using platform::CLR_INVALID;
using platform::Color;
using platform::Point;
using platform::Rect;

// A frame in memory as a producer lays it out: rows of 4-byte pixels, padded to a stride.
struct FrameBytes {
    std::int32_t width;
    std::int32_t height;
    std::int32_t stride;
    std::vector<std::uint8_t> bytes;

    // The size of bytes is computed from the member stride, which is initialised first because it
    // is declared first; keep that order. For 5 × 3 pixels and 12 bytes of padding the stride is
    // 32 and the buffer 96 bytes. The 0xEE fill stays in the padding, so a read that strays there
    // does not give an expected colour.
    FrameBytes(std::int32_t w, std::int32_t h, std::int32_t padding = 0)
        : width(w),
          height(h),
          stride(w * 4 + padding),
          bytes(static_cast<std::size_t>(stride * h), 0xEE) {}

    // Stores &H00BBGGRR as BGRx.
    void put(std::int32_t x, std::int32_t y, Color color) {
        // The offset is y × stride, not y × width × 4, so padding is skipped. Each factor is
        // widened before the multiplication.
        std::uint8_t* pixel =
            &bytes[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                   static_cast<std::size_t>(x) * 4];
        // Color keeps red in its lowest byte and BGRx stores blue first, so the shifts run
        // downwards: 0x332211 becomes 33 22 11.
        pixel[0] = static_cast<std::uint8_t>(color >> 16);
        pixel[1] = static_cast<std::uint8_t>(color >> 8);
        pixel[2] = static_cast<std::uint8_t>(color);
        // A non-zero filler, so that a reader that takes the fourth byte for part of the colour
        // gives a wrong value.
        pixel[3] = 0x77;
    }
};

// One colour per pixel of any frame narrower than 4095 and lower than 4096 pixels.
Color distinct(std::int32_t x, std::int32_t y) {
    // x + 1 fills the low 12 bits and y the 12 above them, so the two cannot mix within the stated
    // limits: pixel (2, 6) gives 0x6003. The + 1 keeps pixel (0, 0) from being 0, which zeroed
    // memory would also give.
    return (x + 1) | y << 12;
}

FrameBytes distinct_frame(std::int32_t width, std::int32_t height, std::int32_t padding = 0) {
    FrameBytes frame(width, height, padding);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) frame.put(x, y, distinct(x, y));
    return frame;
}

// The format has to come before the frame, as a new size makes the frame unreadable. Both callers
// keep the frame in a local declared before the result, so its bytes outlive every read.
ScreenFrames one_stream(Rect area, const FrameBytes& frame) {
    ScreenFrames frames;
    frames.set_areas({area});
    frames.set_format(0, {frame.width, frame.height, PixelOrder::BGRx});
    frames.set_frame(0, frame.bytes.data(), frame.stride, frame.bytes.size());
    return frames;
}

struct PointerCase {
    const char* what;
    Rect area;
    std::int32_t frame_width;
    std::int32_t frame_height;
    // Counted in frame pixels from the frame's own corner, whereas on_screen is in screen points
    // and includes the area's offset.
    Point in_frame;
    Point on_screen;
    friend void PrintTo(const PointerCase& c, std::ostream* out) { *out << c.what; }
};

class PointerMapping : public ::testing::TestWithParam<PointerCase> {};

// No frame is set here: the area, the format's size and the cursor are enough to place the
// pointer.
TEST_P(PointerMapping, PlacesTheCursorThroughTheStreamsAreaAndSize) {
    const PointerCase& c = GetParam();
    ScreenFrames frames;
    frames.set_areas({c.area});
    frames.set_format(0, {c.frame_width, c.frame_height, PixelOrder::BGRx});
    frames.set_cursor(0, c.in_frame);
    // No case expects -99, so a pointer() that returned true without writing the point would fail.
    Point point{-99, -99};
    ASSERT_TRUE(frames.pointer(point));
    EXPECT_EQ(point.x, c.on_screen.x);
    EXPECT_EQ(point.y, c.on_screen.y);
}

// The expected point is the area's corner plus the cursor scaled by area size / frame size,
// rounded down. With the frame twice the area, 2559 becomes 1279.5 and then 1279; left of the
// origin, -1024 + 1023 gives -1. An empty area leaves the cursor's frame position as the screen
// position.
INSTANTIATE_TEST_SUITE_P(
    Cases, PointerMapping,
    ::testing::Values(
        PointerCase{"unscaled_at_origin", {0, 0, 1280, 1024}, 1280, 1024, {640, 512}, {640, 512}},
        PointerCase{"second_monitor", {1280, 0, 2560, 1024}, 1280, 1024, {5, 7}, {1285, 7}},
        PointerCase{"left_of_origin", {-1024, 100, 0, 868}, 1024, 768, {1023, 0}, {-1, 100}},
        PointerCase{"frame_twice_the_area", {0, 0, 1280, 1024}, 2560, 2048, {2559, 1}, {1279, 0}},
        PointerCase{"frame_at_one_and_a_half", {0, 0, 1280, 1024}, 1920, 1536, {3, 3}, {2, 2}},
        // 1366 × 1.25 is rounded up, 768 × 1.25 is whole: each side by its own ratio.
        PointerCase{
            "frame_at_one_and_a_quarter", {0, 0, 1366, 768}, 1708, 960, {1707, 959}, {1365, 767}},
        PointerCase{"area_not_given", {0, 0, 0, 0}, 800, 600, {799, 599}, {799, 599}}),
    [](const ::testing::TestParamInfo<PointerCase>& param) {
        return std::string(param.param.what);
    });

// A scaled monitor's frame has more pixels than its area has points, so no screen point stands
// for every frame pixel: the tick's read at the pointer's point must still give the pixel under
// the cursor. Areas as GNOME reports them with fractional scaling (frame size / scale).
struct UnderCursorCase {
    const char* what;
    std::vector<Rect> areas;
    // One entry per stream, in the same order as areas; x is the width and y the height.
    std::vector<Point> frame_sizes;
    // The stream that reports the cursor, an index into both lists above.
    std::size_t stream;
    Point cursor;
    friend void PrintTo(const UnderCursorCase& c, std::ostream* out) { *out << c.what; }
};

class PixelUnderTheCursor : public ::testing::TestWithParam<UnderCursorCase> {};

// Goes the whole way round: cursor to pointer(), its point to pixel(), and the colour names the
// frame pixel that was read. Scaling the point back is not enough. At a ratio of 1.25 the cursor
// (3, 7) lands on point (2, 5), which scales back to (2, 6), so pixel() has to take the reported
// cursor into account at that point.
TEST_P(PixelUnderTheCursor, IsReadAtThePointersPlace) {
    const UnderCursorCase& c = GetParam();
    std::vector<FrameBytes> bytes;
    for (const Point size : c.frame_sizes) bytes.push_back(distinct_frame(size.x, size.y));
    ScreenFrames frames;
    frames.set_areas(c.areas);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        frames.set_format(i, {bytes[i].width, bytes[i].height, PixelOrder::BGRx});
        frames.set_frame(i, bytes[i].bytes.data(), bytes[i].stride, bytes[i].bytes.size());
    }
    frames.set_cursor(c.stream, c.cursor);
    Point point;
    // Point has no value until pointer() fills it, so the test must stop here if that fails.
    ASSERT_TRUE(frames.pointer(point));
    EXPECT_EQ(frames.pixel(point), distinct(c.cursor.x, c.cursor.y))
        << "at " << point.x << "," << point.y;
}

INSTANTIATE_TEST_SUITE_P(
    Scales, PixelUnderTheCursor,
    ::testing::Values(
        UnderCursorCase{"unscaled", {{0, 0, 1280, 1024}}, {{1280, 1024}}, 0, {641, 513}},
        // 4 / 1.5 rounds down to 2, and 2 × 1.5 to 3: a round trip misses by one.
        UnderCursorCase{"one_and_a_half", {{0, 0, 1280, 720}}, {{1920, 1080}}, 0, {4, 4}},
        UnderCursorCase{
            "one_and_a_half_last", {{0, 0, 1280, 720}}, {{1920, 1080}}, 0, {1919, 1079}},
        UnderCursorCase{"one_and_a_quarter", {{0, 0, 1536, 864}}, {{1920, 1080}}, 0, {3, 7}},
        UnderCursorCase{
            "one_and_a_quarter_edge", {{0, 0, 1536, 864}}, {{1920, 1080}}, 0, {1918, 1}},
        UnderCursorCase{"two_odd_pixel", {{0, 0, 960, 540}}, {{1920, 1080}}, 0, {1, 1079}},
        UnderCursorCase{"right_of_an_unscaled_one",
                        {{0, 0, 1280, 1024}, {1280, 0, 2560, 720}},
                        {{1280, 1024}, {1920, 1080}},
                        1,
                        {5, 5}},
        UnderCursorCase{"left_of_the_origin", {{-1280, 0, 0, 720}}, {{1920, 1080}}, 0, {1, 2}}),
    [](const ::testing::TestParamInfo<UnderCursorCase>& param) {
        return std::string(param.param.what);
    });

// Both streams hold a cursor at first, and the later report wins: stream 1's x of 30 plus its
// area's left edge of 100 gives 130. A nullopt withdraws a stream's cursor, and once both are
// withdrawn there is no pointer.
TEST(ScreenFrames, ThePointerIsWhereTheStreamThatReportedLastSaysItIs) {
    ScreenFrames frames;
    frames.set_areas({{0, 0, 100, 100}, {100, 0, 200, 100}});
    frames.set_format(0, {100, 100, PixelOrder::BGRx});
    frames.set_format(1, {100, 100, PixelOrder::BGRx});
    Point point;
    EXPECT_FALSE(frames.pointer(point)) << "no stream has reported a cursor";

    frames.set_cursor(0, Point{10, 20});
    frames.set_cursor(1, Point{30, 40});
    ASSERT_TRUE(frames.pointer(point));
    EXPECT_EQ(point.x, 130);
    EXPECT_EQ(point.y, 40);

    // It left the second monitor: the first one has it now.
    frames.set_cursor(1, std::nullopt);
    frames.set_cursor(0, Point{11, 21});
    ASSERT_TRUE(frames.pointer(point));
    EXPECT_EQ(point.x, 11);
    EXPECT_EQ(point.y, 21);

    frames.set_cursor(0, std::nullopt);
    EXPECT_FALSE(frames.pointer(point));
}

TEST(ScreenFrames, ReadsEveryPixelOfAPaddedFrameAtItsScreenPlace) {
    // The stride is 32 bytes for 20 bytes of pixels, so a reader that assumed width × 4 would go
    // wrong from the second row on.
    const FrameBytes frame = distinct_frame(5, 3, 12);
    const ScreenFrames frames = one_stream({200, 100, 205, 103}, frame);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(frames.pixel({200 + x, 100 + y}), distinct(x, y)) << x << "," << y;
    // One point past each side. Right and bottom are exclusive: 204 is the last column inside and
    // 205 is already out.
    for (const Point outside : {Point{199, 100}, Point{205, 100}, Point{200, 99}, Point{200, 103}})
        EXPECT_EQ(frames.pixel(outside), CLR_INVALID) << outside.x << "," << outside.y;
}

// With no cursor reported, a point stands for the first pixel of the 2 × 2 block it covers: (3, 3)
// reads (6, 6), not (7, 7).
TEST(ScreenFrames, AScaledFrameIsReadAtTheMatchingPixel) {
    const FrameBytes frame = distinct_frame(8, 8);
    const ScreenFrames frames = one_stream({0, 0, 4, 4}, frame);
    EXPECT_EQ(frames.pixel({0, 0}), distinct(0, 0));
    EXPECT_EQ(frames.pixel({1, 3}), distinct(2, 6));
    EXPECT_EQ(frames.pixel({3, 3}), distinct(6, 6));
}

TEST(ScreenFrames, EachPixelOrderGivesTheSameColour) {
    struct OrderCase {
        PixelOrder order;
        std::array<std::uint8_t, 4> bytes;
    };
    // Red 0x11, green 0x22, blue 0x33; the filler byte 0xFF must never show.
    const std::array<OrderCase, 4> cases{{{PixelOrder::BGRx, {0x33, 0x22, 0x11, 0xFF}},
                                          {PixelOrder::RGBx, {0x11, 0x22, 0x33, 0xFF}},
                                          {PixelOrder::xRGB, {0xFF, 0x11, 0x22, 0x33}},
                                          {PixelOrder::xBGR, {0xFF, 0x33, 0x22, 0x11}}}};
    for (const OrderCase& c : cases) {
        ScreenFrames frames;
        frames.set_areas({{0, 0, 1, 1}});
        frames.set_format(0, {1, 1, c.order});
        frames.set_frame(0, c.bytes.data(), 4, c.bytes.size());
        EXPECT_EQ(frames.pixel({0, 0}), 0x332211) << static_cast<int>(c.order);
    }
}

TEST(ScreenFrames, NothingIsReadWithoutAFrameOrAfterTheFormatChanged) {
    const FrameBytes frame = distinct_frame(2, 2);
    ScreenFrames frames;
    frames.set_areas({{0, 0, 2, 2}});
    frames.set_format(0, {2, 2, PixelOrder::BGRx});
    EXPECT_EQ(frames.pixel({1, 1}), CLR_INVALID) << "no frame has come yet";

    frames.set_frame(0, frame.bytes.data(), frame.stride, frame.bytes.size());
    frames.set_cursor(0, Point{1, 1});
    EXPECT_EQ(frames.pixel({1, 1}), distinct(1, 1)) << "a cursor-only update keeps the frame";

    // Sending an equal format again must not cost the frame, or reads would fail until the next
    // one came.
    frames.set_format(0, {2, 2, PixelOrder::BGRx});
    EXPECT_EQ(frames.pixel({1, 1}), distinct(1, 1)) << "the same format again keeps the frame";

    // A new size lays the memory out anew: the old frame's bytes no longer match it.
    frames.set_format(0, {4, 4, PixelOrder::BGRx});
    EXPECT_EQ(frames.pixel({1, 1}), CLR_INVALID);

    frames.set_frame(0, frame.bytes.data(), frame.stride, frame.bytes.size());
    frames.set_frame(0, nullptr, 0, 0);
    EXPECT_EQ(frames.pixel({1, 1}), CLR_INVALID);
}

// The bytes needed are stride × (height - 1) + width × 4, since the last row may lack its padding.
// With a padding of 4 that is 12 + 8 = 20 of the 24 bytes, so cutting off 4 is fine. A stride of
// 12 over a 16-byte buffer needs 20 and is refused. A stride of 0 would need just 8, yet is
// refused because it is shorter than a row.
TEST(ScreenFrames, AFrameWhoseRowsWouldReachPastItsBufferIsNotRead) {
    const struct {
        const char* what;
        std::int32_t padding;
        std::int32_t stride_change;  // from the frame's own stride
        std::int32_t size_change;    // from the frame's own bytes
        bool read;
    } cases[] = {
        {"every byte there", 0, 0, 0, true},
        {"the last row without its padding", 4, 0, -4, true},
        {"one byte short of the last pixel", 0, 0, -1, false},
        {"a stride that runs past the end", 0, 4, 0, false},
        {"no stride", 0, -8, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameBytes frame = distinct_frame(2, 2, c.padding);
        ScreenFrames frames;
        frames.set_areas({{0, 0, 2, 2}});
        frames.set_format(0, {2, 2, PixelOrder::BGRx});
        // std::ssize is signed, so a negative size_change is subtracted before the cast to an
        // unsigned size.
        frames.set_frame(0, frame.bytes.data(), frame.stride + c.stride_change,
                         static_cast<std::size_t>(std::ssize(frame.bytes) + c.size_change));
        // The last pixel of the frame, whose bytes lie furthest into the buffer.
        EXPECT_EQ(frames.pixel({1, 1}), c.read ? distinct(1, 1) : CLR_INVALID);
    }
}

TEST(ScreenFrames, CopyLeavesWhatNoFrameShowsAsItWas) {
    const FrameBytes left = distinct_frame(2, 2);
    const FrameBytes right = distinct_frame(2, 2);
    ScreenFrames frames;
    frames.set_areas({{0, 0, 2, 2}, {2, 0, 4, 2}});
    frames.set_format(0, {2, 2, PixelOrder::BGRx});
    frames.set_format(1, {2, 2, PixelOrder::BGRx});
    frames.set_frame(0, left.bytes.data(), left.stride, left.bytes.size());
    frames.set_frame(1, right.bytes.data(), right.stride, right.bytes.size());

    // Four columns from x = -1: off the screen, both monitors, then off again; one row above.
    constexpr Color kBackground = 0x0BADBAD;
    // The background equals none of the colours in the two frames, so an untouched pixel can be
    // told from a copied one.
    std::vector<std::int32_t> pixels(std::size_t{6} * 3, kBackground);
    frames.copy({pixels.data(), 6, 3}, 1, 0, 6, 3, {-1, -1});
    // Target column x shows screen column x - 2 and target row y shows screen row y - 1, so (5, 2)
    // is screen point (3, 1), the second monitor's pixel (1, 1).
    const auto at = [&](std::int32_t x, std::int32_t y) { return pixels[y * 6 + x]; };
    for (std::int32_t x = 0; x < 6; ++x) EXPECT_EQ(at(x, 0), kBackground) << "row above, " << x;
    EXPECT_EQ(at(0, 1), kBackground);
    EXPECT_EQ(at(1, 1), kBackground) << "left of the screen";
    EXPECT_EQ(at(2, 1), distinct(0, 0));
    EXPECT_EQ(at(3, 1), distinct(1, 0));
    EXPECT_EQ(at(4, 1), distinct(0, 0)) << "the second monitor's first column";
    EXPECT_EQ(at(5, 2), distinct(1, 1));
    EXPECT_EQ(frames.bounds().right, 4);
}

}  // namespace
}  // namespace zephalin::wayland
