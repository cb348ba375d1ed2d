// Unicode's full case folding, for comparing names without regard to letter case.
#pragma once

#include <array>
#include <span>
#include <string>

namespace zephalin {

struct CaseFolding {
    char32_t from;
    std::array<char32_t, 3> to;  // unused places are 0
};

// Every code point that folds, sorted by `from`.
std::span<const CaseFolding> case_foldings();

// The code point's full case folding, or the code point itself where it does not fold.
void append_case_folded(std::u32string& out, char32_t code);

}  // namespace zephalin
