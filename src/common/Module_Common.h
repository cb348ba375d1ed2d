// Profile access and top-most placement, shared by the whole program.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "forms/form.h"
#include "platform/services.h"

namespace zephalin::Module_Common {

// What a missing value reads as from the profile service; it never reaches a caller.
inline constexpr std::string_view kMissing = "未設定";

// One value of a profile file in the program directory; the empty text when there is none.
std::string Read_Ini(platform::Services& platform, std::string_view section, std::string_view key,
                     std::string_view file_name, std::int32_t size);

// The values of several keys of one section, all from one state of the file (a file replaced
// meanwhile gives all of them old or all new), in the order of keys.
std::vector<std::string> Read_Ini(platform::Services& platform, std::string_view section,
                                  std::span<const std::string> keys, std::string_view file_name,
                                  std::int32_t size);

// Several values of one profile file in the program directory, written as one replacement of
// the file: all of them, or none and false.
bool Write_Ini(platform::Services& platform, std::span<const platform::ProfileEntry> entries,
               std::string_view file_name);

void Set_Top_Most(platform::Services& platform, forms::Form& window);
void Clear_Top_Most(platform::Services& platform, forms::Form& window);

}  // namespace zephalin::Module_Common
