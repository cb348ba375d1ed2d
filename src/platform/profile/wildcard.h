// Wildcard names, as the file services take them.
#pragma once

#include <string_view>

namespace zephalin::profile {

// Whether name matches pattern: "*" matches any run of bytes (the empty one too), "?" exactly
// one byte, every other byte itself without regard to ASCII letter case. Time is at most
// proportional to pattern size times name size (no exponential backtracking).
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace zephalin::profile
