// One value of a profile file, as several are written together.
#pragma once

#include <string_view>

namespace zephalin::platform {

struct ProfileEntry {
    std::string_view section;
    std::string_view key;
    std::string_view value;
};

}  // namespace zephalin::platform
