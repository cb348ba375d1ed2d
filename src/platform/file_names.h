// The names of the program's files in its data directory.
#pragma once

#include <string_view>

namespace zephalin::platform {

// The working palette, kept between runs.
inline constexpr std::string_view kWorkingPaletteFile = "ColorPalette.ini";
// A palette saved under a name: prefix + name + extension.
inline constexpr std::string_view kSavedPalettePrefix = "ColorPalette_";
inline constexpr std::string_view kPaletteExtension = ".ini";
// The colour names, which the program only reads.
inline constexpr std::string_view kNameTableFile = "ColorName.ini";
// In the user directory: the portable copies whose palettes moved there, one directory a line.
inline constexpr std::string_view kMovedRecordFile = "Zephalin.moved";

}  // namespace zephalin::platform
