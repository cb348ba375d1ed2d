// The order in which palette names are listed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zephalin {

// What a name sorts by, as a file manager lists names: its letters without regard to case and,
// at first, to accents, with each run of digits by its value; then the accents. Names whose
// keys are equal go by their exact code points. The same files give the same list everywhere.
std::u32string palette_name_key(std::string_view name);

void sort_palette_names(std::vector<std::string>& names);

}  // namespace zephalin
