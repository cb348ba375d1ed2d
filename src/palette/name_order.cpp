#include "palette/name_order.h"

#include <algorithm>
#include <utility>

namespace zephalin {

void sort_palette_names(std::vector<std::string>& names) {
    // Each key built once, not once per comparison; the strings stay where they are while
    // their places are sorted.
    std::vector<std::u32string> keys;
    keys.reserve(names.size());
    for (const std::string& name : names) keys.push_back(palette_name_key(name));
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
        // Ties go by the exact name: UTF-8's byte order is its code points' order.
        const int by_key = keys[a].compare(keys[b]);
        return by_key != 0 ? by_key < 0 : names[a] < names[b];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const std::size_t i : order) sorted.push_back(std::move(names[i]));
    names = std::move(sorted);
}

}  // namespace zephalin
