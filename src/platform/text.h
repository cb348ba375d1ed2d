// Small text helpers that the program, its profile engine and its file layer share: ASCII
// letter case, UTF-8, the FNV-1a hash and random names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zephalin::text {

inline char fold_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal but for ASCII letter case; other bytes compare as they are.
bool equal_ascii_folded(std::string_view a, std::string_view b);

// FNV-1a: hash = fnv1a(kFnvBasis, bytes), then more bytes with hash = fnv1a(hash, more).
inline constexpr std::uint64_t kFnvBasis = 14695981039346656037ull;
inline constexpr std::uint64_t kFnvPrime = 1099511628211ull;
inline std::uint64_t fnv1a_byte(std::uint64_t hash, std::uint64_t byte) {
    return (hash ^ byte) * kFnvPrime;
}
std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes);
std::uint64_t fnv1a_ascii_folded(std::uint64_t hash, std::string_view bytes);

// UTF-8 of any code point below U+110000, surrogates included.
void append_utf8(std::string& out, char32_t code);

struct CodePoint {
    char32_t code = 0;
    std::size_t length = 0;  // 0: no valid sequence starts there
};
// The code point that starts at text[at] by UTF-8's rule, with no overlong form and nothing
// past U+10FFFF; a surrogate counts only when surrogates_allowed (text that UTF-16 made, with
// unpaired units kept).
CodePoint next_utf8(std::string_view text, std::size_t at, bool surrogates_allowed);

// `text` cut to at most max_bytes bytes, never inside a UTF-8 sequence: a sequence that does
// not fit whole is dropped whole. Bytes that are not valid UTF-8 are cut as single bytes.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes);

// `count` random letters and digits, from a generator seeded anew in each process.
std::string random_name(std::size_t count, std::uint64_t process_id);

}  // namespace zephalin::text
