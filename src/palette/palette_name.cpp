/*
 * Decides which text may become a palette file name or a swatch colour. A name passes through
 * trimming, then the character and byte-length test, then the path-length test, which counts
 * UTF-16 units instead of bytes. The functions keep no state, and a refusal is a plain false or an
 * empty optional.
 */
#include "palette/palette_name.h"

#include <algorithm>

#include "platform/profile/file_system.h"

namespace zephalin {

namespace {
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
constexpr std::size_t kMaxFileName = 255;
}  // namespace

std::string_view trim_blanks(std::string_view text) {
    // Each pass drops one blank from one end, so mixed blanks go in any order and a name of blanks
    // alone ends empty. The result still points into the caller's text.
    for (;;) {
        if (text.starts_with(' ')) {
            text.remove_prefix(1);
        } else if (text.starts_with(kIdeographicSpace)) {
            text.remove_prefix(kIdeographicSpace.size());
        } else if (text.ends_with(' ')) {
            text.remove_suffix(1);
        } else if (text.ends_with(kIdeographicSpace)) {
            text.remove_suffix(kIdeographicSpace.size());
        } else {
            return text;
        }
    }
}

bool is_safe_palette_name(std::string_view name, std::size_t affix_length) {
    // Both lengths are bytes: an affix of 17 leaves 238 for the name.
    if (name.size() + affix_length > kMaxFileName) return false;
    constexpr std::string_view kForbidden = "/\\:*?\"<>|";
    return std::none_of(name.begin(), name.end(), [&](char c) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || kForbidden.find(c) != std::string_view::npos;
    });
}

namespace {

// Every character is one unit but those beyond U+FFFF, which take two.
std::size_t utf16_length(std::string_view utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;
        // U+1F3A8 is F0 9F 8E A8: its lead byte counts twice, its three continuation bytes not at
        // all.
        if (byte >= 0xF0) ++units;
    }
    return units;
}

}  // namespace

bool fits_path_limit(std::string_view directory, std::string_view file_name, std::size_t max_path) {
    const std::size_t name = utf16_length(file_name);
    const std::size_t longest = std::max(name, profile::temp_name_length(name));
    // The directory, its separator and the longer of the two names.
    const std::size_t directory_length = utf16_length(directory) + 1;
    // The first test keeps the unsigned subtraction from wrapping when the directory alone exceeds
    // the limit.
    return directory_length <= max_path && longest <= max_path - directory_length;
}

std::optional<std::int32_t> parse_stored_color(std::string_view value) {
    constexpr std::int32_t kMaxColor = 0x00FFFFFF;
    if (value.empty()) return std::nullopt;
    std::int32_t color = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        // Stopping past the range keeps the sum from overflowing; leading zeros still count.
        color = color * 10 + (c - '0');
        // At most 16777215 goes into the next round, which makes at most 167772159, well within 32
        // bits.
        if (color > kMaxColor) return std::nullopt;
    }
    return color;
}

}  // namespace zephalin
