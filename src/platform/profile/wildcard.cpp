#include "platform/profile/wildcard.h"

#include <cstddef>

#include "platform/text.h"

namespace zephalin::profile {

// Greedy matching that, on a mismatch, lets only the most recent "*" take one more byte: a
// later "*" can absorb anything an earlier one could, so earlier ones never need revisiting.
bool wildcard_match(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;  // position in pattern just after the last '*'
    std::size_t star_n = 0;                     // where in name that '*' match ends now
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = ++p;
            star_n = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || text::fold_ascii(pattern[p]) ==
                                                                   text::fold_ascii(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace zephalin::profile
