#include "tests/e2e/swatch_looks.h"

#include "tests/e2e/layout.h"

namespace zephalin::e2e {

std::string swatch_look(const Image& shot, int slot) {
    // Two pixels in: clear of the border and of any smoothing along it.
    const Rect inside = px(layout::Label_Palette(slot)).inset(2);
    const Rgb first = shot.at(inside.origin());
    for (int y = inside.y; y < inside.y + inside.height; ++y)
        for (int x = inside.x; x < inside.x + inside.width; ++x)
            if (shot.at({x, y}) != first) return first == Rgb{255, 255, 255} ? kEmpty : "mixed";
    return hex(first);
}

Looks palette_look(const Image& shot) {
    Looks looks;
    looks.reserve(kSlots);
    for (int slot = 0; slot < kSlots; ++slot) looks.push_back(swatch_look(shot, slot));
    return looks;
}

}  // namespace zephalin::e2e
