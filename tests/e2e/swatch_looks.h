// How the palette's swatches look on a screenshot, so that a test compares whole palettes in
// one check.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/image.h"

namespace zephalin::e2e {

inline constexpr int kSlots = 32;

// A swatch as seen: "#rrggbb" when it is one colour inside its border, kEmpty for the
// empty-slot marker on white, "mixed" for anything else.
using Looks = std::vector<std::string>;
inline constexpr const char* kEmpty = "x";

std::string swatch_look(const Image& shot, int slot);
Looks palette_look(const Image& shot);

}  // namespace zephalin::e2e
