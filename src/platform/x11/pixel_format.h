// Colour levels from a pixel of the screen's visual. No Xlib type: this arithmetic is tested
// without an X server.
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

}  // namespace zephalin::x11
