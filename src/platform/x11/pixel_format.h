// Colour levels from a pixel of the screen's visual, and the drawing contexts that carry a
// screen origin. No Xlib type: this arithmetic is tested without an X server.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/services.h"

namespace zephalin::x11 {

class PixelFormat {
  public:
    PixelFormat() = default;
    // The visual's masks, any order and width: 5-6-5, 8-8-8 RGB or BGR, 10-10-10.
    PixelFormat(unsigned long red_mask, unsigned long green_mask, unsigned long blue_mask)
        : red_(channel(red_mask)), green_(channel(green_mask)), blue_(channel(blue_mask)) {}

    // Channels of fewer than 8 bits are widened as the X server widens them for XQueryColor,
    // by repeating their bits (5 bits abcde give abcdeabc), wider ones cut.
    platform::Color to_color(unsigned long pixel) const {
        return level(red_, pixel) | level(green_, pixel) << 8 | level(blue_, pixel) << 16;
    }

  private:
    struct Channel {
        unsigned long mask = 0;
        int shift = 0;
        int bits = 0;
    };

    static Channel channel(unsigned long mask) {
        return {mask, mask ? std::countr_zero(mask) : 0, std::popcount(mask)};
    }

    static int level(const Channel& channel, unsigned long pixel) {
        const unsigned long value = (pixel & channel.mask) >> channel.shift;
        if (channel.bits >= 8) return static_cast<int>(value >> (channel.bits - 8));
        if (channel.bits == 0) return 0;
        unsigned long widened = 0;
        for (int shift = 8 - channel.bits; shift > -channel.bits; shift -= channel.bits)
            widened |= shift >= 0 ? value << shift : value >> -shift;
        return static_cast<int>(widened & 0xFF);
    }

    Channel red_, green_, blue_;
};

// A drawing context is the screen origin of what it reads: X coordinates are 16-bit, so both fit
// into the handle beside a tag, and a context needs no table and nothing to release.
static_assert(sizeof(platform::Hdc) == 8, "a drawing context packs its origin into 64 bits");
inline constexpr platform::Hdc kDcTag = 0x5A;

constexpr platform::Hdc make_dc(std::int32_t left, std::int32_t top) {
    return kDcTag << 32 | platform::Hdc{static_cast<std::uint16_t>(left)} << 16 |
           platform::Hdc{static_cast<std::uint16_t>(top)};
}

// False for a handle that no make_dc gave.
constexpr bool read_dc(platform::Hdc dc, std::int64_t& left, std::int64_t& top) {
    if (dc >> 32 != kDcTag) return false;
    left = static_cast<std::int16_t>(dc >> 16 & 0xFFFF);
    top = static_cast<std::int16_t>(dc & 0xFFFF);
    return true;
}

}  // namespace zephalin::x11
