// The working palette's file as the ending tests write and read it.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/swatch_looks.h"

namespace zephalin::e2e {

// One swatch on record and the rest missing: only a write of the whole palette fills them in.
inline std::string partial_palette(const std::string& first_value = "255") {
    return "[ColorPalette]\r\nPalette0=" + first_value + "\r\n";
}

// The lines of that palette written whole: its first swatch, and the others empty.
inline std::vector<std::string> whole_palette(const std::string& first_value = "255") {
    std::vector<std::string> lines{"[ColorPalette]", "Palette0=" + first_value};
    for (int slot = 1; slot < kSlots; ++slot)
        lines.push_back("Palette" + std::to_string(slot) + "=" + kEmpty);
    return lines;
}

}  // namespace zephalin::e2e
