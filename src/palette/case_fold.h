// Unicode's full case folding, for comparing names without regard to letter case.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zephalin {

struct CaseFolding {
    char32_t from;
    std::array<char32_t, 3> to;  // unused places are 0
};

// Every code point that folds, sorted by `from`.
std::span<const CaseFolding> case_foldings();

// The UTF-8 text case-folded, as UTF-8 again: its bytes compare as the folded code points
// do. A byte that is not part of valid UTF-8 stands for itself as U+DC80 + byte, which no
// valid text holds, so that such names still sort stably.
std::string case_fold_key(std::string_view text);

}  // namespace zephalin
