// Colour values as the program stores them: &H00BBGGRR, red in the low byte.
#pragma once

#include <cstdint>

namespace zephalin::forms {

using Color = std::int32_t;

inline constexpr Color kWhite = 0x00FFFFFF;
inline constexpr Color kBlack = 0x00000000;
// References to the desktop's colours, resolved by the backend.
inline constexpr Color kSystemWindow = static_cast<Color>(0x80000005u);
inline constexpr Color kSystemWindowText = static_cast<Color>(0x80000008u);

constexpr bool is_system_color(Color color) {
    return (static_cast<std::uint32_t>(color) & 0x80000000u) != 0;
}

constexpr int red_of(Color c) {
    return c & 0xFF;
}
constexpr int green_of(Color c) {
    return (c >> 8) & 0xFF;
}
constexpr int blue_of(Color c) {
    return (c >> 16) & 0xFF;
}
constexpr Color rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

}  // namespace zephalin::forms
