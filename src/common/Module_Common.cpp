/*
 * Reads and writes profile files by bare name and switches a window's topmost state. The profile
 * functions first turn the name into a path through ProgramPath and give up if that comes out
 * empty, then leave the file work to the platform services. Readers see an absent key as an empty
 * string.
 */
#include "common/Module_Common.h"

#include "common/program_path.h"

namespace zephalin::Module_Common {

std::string Read_Ini(platform::Services& platform, std::string_view section, std::string_view key,
                     std::string_view file_name, std::int32_t size) {
    const ProgramPath path(platform, file_name);
    if (path.view().empty()) return {};
    // kMissing is the default handed to the lookup, so getting it back means the key was not
    // found; a stored value of that same text would read as absent too.
    std::string value = platform.GetPrivateProfileString(section, key, kMissing, size, path.view());
    if (value == kMissing) return {};
    return value;
}

std::vector<std::string> Read_Ini(platform::Services& platform, std::string_view section,
                                  std::span<const std::string> keys, std::string_view file_name,
                                  std::int32_t size) {
    const ProgramPath path(platform, file_name);
    // One empty string per key, so callers can still index the result by key.
    if (path.view().empty()) return std::vector<std::string>(keys.size());
    std::vector<std::string> values =
        platform.GetPrivateProfileStrings(section, keys, kMissing, size, path.view());
    for (std::string& value : values) {
        if (value == kMissing) value.clear();
    }
    return values;
}

bool Write_Ini(platform::Services& platform, std::span<const platform::ProfileEntry> entries,
               std::string_view file_name) {
    const ProgramPath path(platform, file_name);
    // The caller gets the same false for an empty path as for a failed write.
    if (path.view().empty()) return false;
    return platform.WritePrivateProfileStrings(entries, path.view());
}

namespace {
// NOMOVE and NOSIZE make the call ignore the zeros passed as position and size; without them the
// window would go to the screen's corner with no size.
constexpr std::uint32_t kShowInPlace =
    platform::SWP_SHOWWINDOW | platform::SWP_NOMOVE | platform::SWP_NOSIZE;
}

void Set_Top_Most(platform::Services& platform, forms::Form& window) {
    platform.SetWindowPos(window.hWnd(), platform::HWND_TOPMOST, 0, 0, 0, 0, kShowInPlace);
}

void Clear_Top_Most(platform::Services& platform, forms::Form& window) {
    platform.SetWindowPos(window.hWnd(), platform::HWND_NOTOPMOST, 0, 0, 0, 0, kShowInPlace);
}

}  // namespace zephalin::Module_Common
