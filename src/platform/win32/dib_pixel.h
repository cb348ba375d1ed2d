// A 32-bit DIB pixel (blue in the low byte) as a Color value (red in the low byte).
#pragma once

#include <cstdint>

#include "platform/services.h"

namespace zephalin::platform::win32 {

constexpr Color color_from_bgra(std::uint32_t bgra) {
    return static_cast<Color>(((bgra & 0xFFu) << 16) | (bgra & 0xFF00u) | ((bgra >> 16) & 0xFFu));
}

}  // namespace zephalin::platform::win32
