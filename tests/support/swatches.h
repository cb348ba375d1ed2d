// The 32 swatches as plain values, so that tests compare whole palettes in one check: a
// vocabulary that a test takes whole, `using namespace testing::swatches;`.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/Form_Zephalin.h"

namespace zephalin::testing::swatches {

struct Swatch {
    forms::Color color = forms::kWhite;
    std::string caption = "x";
    bool operator==(const Swatch&) const = default;
};

inline void PrintTo(const Swatch& swatch, std::ostream* out) {
    *out << '{' << swatch.color << ", \"" << swatch.caption << "\"}";
}

// Slot and colour of each filled swatch; every other swatch is empty.
using Filled = std::vector<std::pair<int, forms::Color>>;

inline std::vector<Swatch> palette_with(const Filled& filled) {
    std::vector<Swatch> palette(32);
    for (const auto& [slot, color] : filled) palette[static_cast<std::size_t>(slot)] = {color, ""};
    return palette;
}

inline void fill(Form_Zephalin& form, const Filled& filled) {
    for (const auto& [slot, color] : filled) {
        form.Label_Palette(slot).BackColor = color;
        form.Label_Palette(slot).Caption = std::string();
    }
}

inline std::vector<Swatch> palette_of(const Form_Zephalin& form) {
    std::vector<Swatch> palette;
    for (const forms::Label& swatch : form.Label_Palette)
        palette.push_back({swatch.BackColor, swatch.Caption});
    return palette;
}

}  // namespace zephalin::testing::swatches
