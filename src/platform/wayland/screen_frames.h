// The latest frame of each screen-cast stream and the pointer that the streams report, read in
// the screen coordinates that the rest of the program uses. Knows neither PipeWire nor D-Bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/services.h"

namespace zephalin::wayland {

// The order of a pixel's four bytes in memory; the fourth byte is never read.
enum class PixelOrder : std::uint8_t { BGRx, RGBx, xRGB, xBGR };

struct FrameFormat {
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelOrder order = PixelOrder::BGRx;
};

class ScreenFrames {
  public:
    // One area per stream, where its monitor lies on the screen; forgets every frame.
    void set_areas(const std::vector<platform::Rect>& areas);
    void set_format(std::size_t stream, FrameFormat format);
    // Points into size bytes that the caller keeps mapped until the next call for this stream;
    // null when the stream has no full frame. A frame whose rows of the stream's format would
    // reach past those bytes counts as none.
    void set_frame(std::size_t stream, const std::uint8_t* pixels, std::int32_t stride,
                   std::size_t size);
    // Where the pointer is in the stream's frame, or nothing when it is not over this stream.
    void set_cursor(std::size_t stream, std::optional<platform::Point> in_frame);

    // The pointer as the stream it was last reported by places it on the screen.
    bool pointer(platform::Point& point) const;
    // CLR_INVALID where no stream has a frame. At the point that pointer() gives, the frame
    // pixel under the cursor itself: a scaled frame has more pixels than the screen has points.
    platform::Color pixel(platform::Point screen) const;
    // The screen rectangle at source into dest at (x, y); what no frame shows keeps dest's pixels.
    void copy(platform::Surface dest, std::int32_t x, std::int32_t y, std::int32_t width,
              std::int32_t height, platform::Point source) const;
    // The rectangle that holds every area.
    platform::Rect bounds() const;

  private:
    struct Stream {
        platform::Rect area;
        FrameFormat format;
        const std::uint8_t* pixels = nullptr;
        std::int32_t stride = 0;
        std::optional<platform::Point> cursor;
        std::uint64_t cursor_serial = 0;
    };

    const Stream* stream_at(platform::Point screen) const;
    const Stream* latest_cursor() const;
    static platform::Point on_screen(const Stream& stream, platform::Point in_frame);
    static platform::Color frame_pixel(const Stream& stream, platform::Point in_frame);

    std::vector<Stream> streams_;
    std::uint64_t serial_ = 0;
};

}  // namespace zephalin::wayland
