/*
 * Appends one code point's case folding to the caller's string: ASCII by arithmetic, the rest by
 * binary search in the sorted table, unlisted code points unchanged.
 */
#include "palette/case_fold.h"

#include <algorithm>

namespace zephalin {

void append_case_folded(std::u32string& out, char32_t code) {
    // ASCII folds only its capitals, and names are mostly ASCII.
    if (code < 0x80) {
        out.push_back(code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code);
        return;
    }
    const std::span<const CaseFolding> foldings = case_foldings();
    const auto found = std::ranges::lower_bound(foldings, code, {}, &CaseFolding::from);
    // lower_bound stops at the first entry not below the code, which may be a later code point's.
    if (found == foldings.end() || found->from != code) {
        out.push_back(code);
        return;
    }
    for (const char32_t to : found->to)
        if (to != 0) out.push_back(to);
}

}  // namespace zephalin
