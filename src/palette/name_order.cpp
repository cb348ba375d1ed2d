#include "palette/name_order.h"

#include <algorithm>
#include <utility>

#include "palette/case_fold.h"

namespace zephalin {

void sort_palette_names(std::vector<std::string>& names) {
    // Each name folded once, not once per comparison.
    std::vector<std::pair<std::u32string, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names) keyed.emplace_back(case_folded(name), std::move(name));
    // Ties go by the exact name: UTF-8's byte order is its code points' order.
    std::ranges::sort(keyed);
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

}  // namespace zephalin
