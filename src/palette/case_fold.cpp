/*
 * Builds a key for comparing names without regard to letter case, which sort_palette_names
 * compares byte by byte. case_fold_key walks the text once: ASCII is folded on the spot, other
 * bytes go through decode, and a code point it accepts is looked up in the folding table.
 * append_utf8 writes the folded or escaped code points, while text without a folding is copied.
 * Broken UTF-8 never stops the walk, as a bad byte is escaped and passed over alone.
 */
#include "palette/case_fold.h"

#include <algorithm>
#include <cstdint>

namespace zephalin {

namespace {

// Only bytes from 0x80 up are escaped, so the results run from U+DD00 to U+DD7F. These are
// surrogates, which decode refuses, so an escape cannot equal a character of valid text.
constexpr char32_t kEscapedByte = 0xDC80;

// The code point that starts at text[at], and its length; nothing valid gives length 0.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
        return {0, 0};
    }
    // Must come before the loop, which reads the following bytes without a bounds check.
    if (at + length > text.size()) return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0, 0};
        // Each following byte adds six bits: C3 84 starts as 3 and becomes 3 * 64 + 4 = 0xC4.
        code = code << 6 | (byte(at + i) & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not text.
    if (code < least || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) return {0, 0};
    return {code, length};
}

// Any code point below U+110000, surrogates included, by UTF-8's rule.
void append_utf8(std::string& out, char32_t code) {
    const auto byte = [&out](char32_t value) { out.push_back(static_cast<char>(value)); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | code >> 6), byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | code >> 12), byte(0x80 | (code >> 6 & 0x3F)), byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | code >> 18), byte(0x80 | (code >> 12 & 0x3F));
        byte(0x80 | (code >> 6 & 0x3F)), byte(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string case_fold_key(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[at]);
        // ASCII folds only its capitals, and names are mostly ASCII.
        if (lead < 0x80) {
            folded.push_back(
                static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead + ('a' - 'A') : lead));
            ++at;
            continue;
        }
        auto [code, length] = decode(text, at);
        if (length == 0) {
            // A lone 0xFF becomes U+DD7F, written as ED B5 BF.
            append_utf8(folded, kEscapedByte + static_cast<std::uint8_t>(text[at]));
            ++at;
            continue;
        }
        at += length;
        const std::span<const CaseFolding> foldings = case_foldings();
        // The binary search relies on the table being sorted by `from`.
        const auto found = std::lower_bound(
            foldings.begin(), foldings.end(), code,
            [](const CaseFolding& folding, char32_t key) { return folding.from < key; });
        if (found == foldings.end() || found->from != code) {
            // Unfolded text is copied as it came.
            folded.append(text.substr(at - length, length));
            continue;
        }
        // One code point may fold to several, as U+00DF does to "ss".
        for (const char32_t to : found->to)
            if (to != 0) append_utf8(folded, to);
    }
    return folded;
}

}  // namespace zephalin
