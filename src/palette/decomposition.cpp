#include "palette/decomposition.h"

#include <algorithm>

namespace zephalin {

void append_decomposed(std::u32string& out, char32_t code) {
    const std::span<const Decomposition> all = canonical_decompositions();
    // ASCII never decomposes, and names are mostly ASCII.
    const auto found =
        code < 0x80 ? all.end() : std::ranges::lower_bound(all, code, {}, &Decomposition::from);
    if (found == all.end() || found->from != code) {
        out.push_back(code);
        return;
    }
    for (const char32_t to : found->to)
        if (to != 0) out.push_back(to);
}

std::uint8_t combining_class(char32_t code) {
    const std::span<const CombiningClassRun> runs = combining_class_runs();
    // The first run that ends at or after the code point holds it if it starts by it.
    const auto run = std::ranges::lower_bound(runs, code, {}, &CombiningClassRun::last);
    return run != runs.end() && run->first <= code ? run->combining_class : 0;
}

}  // namespace zephalin
