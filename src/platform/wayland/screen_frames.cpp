/*
 * Answers which colour lies at a screen point, and where the pointer is, from frame memory that
 * the caller owns. set_areas() starts afresh with one entry per stream; after it, set_format()
 * must come before set_frame(), since a frame is checked against the format known at that moment.
 * A read goes the other way: the screen point is matched to a stream's area, scaled to a frame
 * pixel and checked against the frame's size. The stream that last reported the pointer comes
 * before that lookup.
 */
#include "platform/wayland/screen_frames.h"

#include <algorithm>

namespace zephalin::wayland {

namespace {

std::int32_t area_width(const platform::Rect& area) {
    return area.right - area.left;
}

std::int32_t area_height(const platform::Rect& area) {
    return area.bottom - area.top;
}

// A frame may be larger than its area on the screen (a scaled monitor): both ways map by the
// ratio of the two sizes, rounding down, so that a screen point reads the first frame pixel it
// covers.
std::int32_t scale(std::int64_t value, std::int32_t to, std::int32_t from) {
    // An empty size cannot divide, so the value passes unscaled. Below zero the quotient needs a
    // correction, because C++ division truncates towards zero: from 3840 to 1920, 101 gives 50,
    // while -1 gives 0 with a negative remainder and so becomes -1.
    if (from <= 0) return static_cast<std::int32_t>(value);
    const std::int64_t product = value * to;
    const std::int64_t quotient = product / from;
    return static_cast<std::int32_t>(product % from < 0 ? quotient - 1 : quotient);
}

platform::Color read_pixel(const std::uint8_t* pixel, PixelOrder order) {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    switch (order) {
        case PixelOrder::BGRx:
            blue = pixel[0], green = pixel[1], red = pixel[2];
            break;
        case PixelOrder::RGBx:
            red = pixel[0], green = pixel[1], blue = pixel[2];
            break;
        case PixelOrder::xRGB:
            red = pixel[1], green = pixel[2], blue = pixel[3];
            break;
        case PixelOrder::xBGR:
            blue = pixel[1], green = pixel[2], red = pixel[3];
            break;
    }
    // Red ends up in the low byte whatever the order in memory: the BGRx bytes 0x10, 0x20, 0x30
    // make 0x102030.
    return static_cast<platform::Color>(red | green << 8 | blue << 16);
}

// The producer's stride and buffer size are not taken on trust: reading past the buffer's end
// would crash the program.
bool fits(const FrameFormat& format, std::int32_t stride, std::size_t size) {
    if (format.width <= 0 || format.height <= 0 || stride <= 0) return false;
    // The last row needs only its pixels, not a whole stride: 1920x1080 with a stride of 8192
    // needs 1079 * 8192 + 7680 = 8846848 bytes, 512 fewer than 1080 strides. In unsigned 64 bits
    // neither the product nor the sum can overflow.
    const std::uint64_t last_row =
        static_cast<std::uint64_t>(format.height - 1) * static_cast<std::uint64_t>(stride);
    return last_row + static_cast<std::uint64_t>(format.width) * 4 <= size;
}

}  // namespace

void ScreenFrames::set_areas(const std::vector<platform::Rect>& areas) {
    // Formats and cursors go with the old entries too, and an index now means a position in the
    // new list.
    streams_.assign(areas.size(), Stream{});
    for (std::size_t i = 0; i < areas.size(); ++i) streams_[i].area = areas[i];
}

void ScreenFrames::set_format(std::size_t stream, FrameFormat format) {
    if (stream >= streams_.size()) return;
    Stream& changed = streams_[stream];
    // The same format again (renegotiated buffers, say) keeps the frame: its buffer tells when
    // it goes. A new one lays the memory out anew.
    if (format.width != changed.format.width || format.height != changed.format.height ||
        format.order != changed.format.order)
        changed.pixels = nullptr;
    changed.format = format;
    // A desktop that does not say where a monitor lies shows it unscaled at its place.
    if (area_width(changed.area) <= 0 || area_height(changed.area) <= 0) {
        changed.area.right = changed.area.left + format.width;
        changed.area.bottom = changed.area.top + format.height;
    }
}

void ScreenFrames::set_frame(std::size_t stream, const std::uint8_t* pixels, std::int32_t stride,
                             std::size_t size) {
    if (stream >= streams_.size()) return;
    // frame_pixel() relies on this check, as it does not know the buffer's size; that is why
    // set_format() drops the frame when the format changes.
    streams_[stream].pixels = fits(streams_[stream].format, stride, size) ? pixels : nullptr;
    streams_[stream].stride = stride;
}

void ScreenFrames::set_cursor(std::size_t stream, std::optional<platform::Point> in_frame) {
    if (stream >= streams_.size()) return;
    streams_[stream].cursor = in_frame;
    // Clearing a cursor takes a serial too, but latest_cursor() skips streams without a cursor. So
    // when the pointer moves from stream 0 to stream 1, stream 0's empty report may come before or
    // after stream 1's position.
    streams_[stream].cursor_serial = ++serial_;
}

const ScreenFrames::Stream* ScreenFrames::latest_cursor() const {
    const Stream* latest = nullptr;
    for (const Stream& stream : streams_)
        if (stream.cursor && (!latest || stream.cursor_serial > latest->cursor_serial))
            latest = &stream;
    return latest;
}

platform::Point ScreenFrames::on_screen(const Stream& stream, platform::Point in_frame) {
    return {stream.area.left + scale(in_frame.x, area_width(stream.area), stream.format.width),
            stream.area.top + scale(in_frame.y, area_height(stream.area), stream.format.height)};
}

bool ScreenFrames::pointer(platform::Point& point) const {
    const Stream* latest = latest_cursor();
    if (!latest) return false;
    point = on_screen(*latest, *latest->cursor);
    return true;
}

const ScreenFrames::Stream* ScreenFrames::stream_at(platform::Point screen) const {
    for (const Stream& stream : streams_) {
        // The right and bottom edges lie outside, so adjoining monitors share no point. Where
        // areas overlap, the first stream with a frame wins.
        const platform::Rect& area = stream.area;
        if (stream.pixels && screen.x >= area.left && screen.y >= area.top &&
            screen.x < area.right && screen.y < area.bottom)
            return &stream;
    }
    return nullptr;
}

platform::Color ScreenFrames::pixel(platform::Point screen) const {
    if (const Stream* latest = latest_cursor(); latest && latest->pixels) {
        // With a monitor at left 1920, 1920 points wide and cast 3840 wide, a cursor at frame x
        // 101 lies at screen x 1970. Mapping 1970 back would give frame x 100, so the cursor's own
        // position is read instead.
        const platform::Point pointer = on_screen(*latest, *latest->cursor);
        if (pointer.x == screen.x && pointer.y == screen.y)
            return frame_pixel(*latest, *latest->cursor);
    }
    const Stream* stream = stream_at(screen);
    if (!stream) return platform::CLR_INVALID;
    const FrameFormat& format = stream->format;
    return frame_pixel(
        *stream, {scale(screen.x - stream->area.left, format.width, area_width(stream->area)),
                  scale(screen.y - stream->area.top, format.height, area_height(stream->area))});
}

platform::Color ScreenFrames::frame_pixel(const Stream& stream, platform::Point in_frame) {
    const FrameFormat& format = stream.format;
    // A reported cursor may lie outside the frame, so the position is checked before memory is
    // read. That there is a frame at all, pixel() has checked before it calls here.
    if (in_frame.x < 0 || in_frame.y < 0 || in_frame.x >= format.width ||
        in_frame.y >= format.height)
        return platform::CLR_INVALID;
    const std::uint8_t* row =
        stream.pixels + static_cast<std::ptrdiff_t>(in_frame.y) * stream.stride;
    return read_pixel(row + static_cast<std::ptrdiff_t>(in_frame.x) * 4, format.order);
}

void ScreenFrames::copy(platform::Surface dest, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, platform::Point source) const {
    if (!dest.pixels) return;
    for (std::int32_t row = 0; row < height; ++row) {
        // 64 bits keep y + row from overflowing before it is clipped against dest.
        const std::int64_t dest_y = std::int64_t{y} + row;
        if (dest_y < 0 || dest_y >= dest.height) continue;
        for (std::int32_t column = 0; column < width; ++column) {
            const std::int64_t dest_x = std::int64_t{x} + column;
            if (dest_x < 0 || dest_x >= dest.width) continue;
            const platform::Color color = pixel({source.x + column, source.y + row});
            if (color != platform::CLR_INVALID) dest.pixels[dest_y * dest.width + dest_x] = color;
        }
    }
}

platform::Rect ScreenFrames::bounds() const {
    if (streams_.empty()) return {};
    // Starting from a real area rather than an empty one keeps (0, 0) out when no monitor reaches
    // it.
    platform::Rect bounds = streams_.front().area;
    for (const Stream& stream : streams_) {
        bounds.left = std::min(bounds.left, stream.area.left);
        bounds.top = std::min(bounds.top, stream.area.top);
        bounds.right = std::max(bounds.right, stream.area.right);
        bounds.bottom = std::max(bounds.bottom, stream.area.bottom);
    }
    return bounds;
}

}  // namespace zephalin::wayland
