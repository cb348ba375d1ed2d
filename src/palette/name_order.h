// The order in which palette names are listed.
#pragma once

#include <string>
#include <vector>

namespace zephalin {

// Without regard to letter case, by the code points of the case-folded names; names that fold
// alike by their exact code points. The same files give the same list on every file system.
void sort_palette_names(std::vector<std::string>& names);

}  // namespace zephalin
