// 32-bit DIBs: a pixel (blue in the low byte) as a Color value (red in the low byte), and the
// header of a top-down bitmap of such pixels.
#pragma once

#include "platform/win32/win32_api.h"

#include <cstdint>

namespace zephalin::platform::win32 {

constexpr Color color_from_bgra(std::uint32_t bgra) {
    return static_cast<Color>(((bgra & 0xFFu) << 16) | (bgra & 0xFF00u) | ((bgra >> 16) & 0xFFu));
}

// Rows from the top down, so that row y starts at y * width pixels.
inline BITMAPINFO top_down_dib(LONG width, LONG height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace zephalin::platform::win32
