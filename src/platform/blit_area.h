// Which part of a screen copy can be made: the requested source rectangle cut to one monitor
// and to the destination buffer. Plain arithmetic, kept apart from the GDI calls.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/services.h"

namespace zephalin::platform {

struct BlitArea {
    std::int32_t dest_x = 0;
    std::int32_t dest_y = 0;
    std::int32_t src_x = 0;
    std::int32_t src_y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const BlitArea&) const = default;
};

// The request copies width x height pixels from (src_x, src_y) on the screen to (dest_x,
// dest_y) in a buffer of buffer_width x buffer_height; `screen` is one monitor's rectangle.
// Nothing when no pixel of the request lies on that monitor and in the buffer.
constexpr std::optional<BlitArea> blit_area(Rect screen, std::int32_t buffer_width,
                                            std::int32_t buffer_height, BlitArea request) {
    // 64-bit sums: a request near the ends of the 32-bit range must not wrap.
    const std::int64_t shift_x = std::int64_t{request.src_x} - request.dest_x;
    const std::int64_t shift_y = std::int64_t{request.src_y} - request.dest_y;
    const std::int64_t left =
        std::max({std::int64_t{request.src_x}, std::int64_t{screen.left}, shift_x});
    const std::int64_t top =
        std::max({std::int64_t{request.src_y}, std::int64_t{screen.top}, shift_y});
    const std::int64_t right = std::min({request.src_x + std::int64_t{std::max(0, request.width)},
                                         std::int64_t{screen.right}, buffer_width + shift_x});
    const std::int64_t bottom = std::min({request.src_y + std::int64_t{std::max(0, request.height)},
                                          std::int64_t{screen.bottom}, buffer_height + shift_y});
    if (left >= right || top >= bottom) return std::nullopt;
    return BlitArea{
        static_cast<std::int32_t>(left - shift_x), static_cast<std::int32_t>(top - shift_y),
        static_cast<std::int32_t>(left),           static_cast<std::int32_t>(top),
        static_cast<std::int32_t>(right - left),   static_cast<std::int32_t>(bottom - top)};
}

}  // namespace zephalin::platform
