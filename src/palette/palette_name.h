// What a palette name and a stored palette value may be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zephalin {

// Without the blanks around it: spaces and ideographic spaces.
std::string_view trim_blanks(std::string_view text);

// A name becomes part of a file name, so it must stay one plain name on both products: none
// of / \ : * ? " < > | or a control character, and the file name at most 255 bytes.
bool is_safe_palette_name(std::string_view name, std::size_t affix_length);
// Whether a file of that name in that directory can be written where full paths end at
// max_path UTF-16 units: its own path and that of the temporary file a rewrite puts beside it.
bool fits_path_limit(std::string_view directory, std::string_view file_name, std::size_t max_path);
// What the user is told when a name is refused.
inline constexpr std::string_view kPaletteNameRule =
    "A palette name cannot hold / \\ : * ? \" < > |\n"
    "nor a line break or tab, and must be short enough for a file name.";

// What the user is told when a save or a delete finds the file system against it.
inline constexpr std::string_view kSaveFailed =
    "The palette could not be saved:\n"
    "its folder or its file cannot be written.";
inline constexpr std::string_view kDeleteFailed =
    "The palette could not be deleted:\n"
    "its file is read-only or in use.";

// A stored swatch: a decimal integer from 0 to 16777215, nothing else.
std::optional<std::int32_t> parse_stored_color(std::string_view value);

}  // namespace zephalin
