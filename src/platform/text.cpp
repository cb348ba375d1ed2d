/*
 * Compares and hashes bytes with or without ASCII case, encodes and decodes UTF-8, shortens text
 * at sequence boundaries and makes up random names. The functions work on the bytes they are given
 * and keep nothing between calls, except random_name, whose generator lives on in static
 * variables.
 */
#include "platform/text.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace zephalin::text {

bool equal_ascii_folded(std::string_view a, std::string_view b) {
    // Ranges of different length are unequal, so a mere prefix does not match.
    return std::ranges::equal(a, b, [](char x, char y) { return fold_ascii(x) == fold_ascii(y); });
}

std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
    // The cast matters for bytes from 0x80 up: a signed char would widen to 64 bits with its upper
    // bits set and give another hash.
    for (const char c : bytes) hash = fnv1a_byte(hash, static_cast<unsigned char>(c));
    return hash;
}

std::uint64_t fnv1a_ascii_folded(std::uint64_t hash, std::string_view bytes) {
    // Folding byte by byte gives texts that equal_ascii_folded accepts the same hash, when both
    // start from the same one.
    for (const char c : bytes) hash = fnv1a_byte(hash, static_cast<unsigned char>(fold_ascii(c)));
    return hash;
}

void append_utf8(std::string& out, char32_t code) {
    const auto byte = [&out](char32_t value) { out.push_back(static_cast<char>(value)); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        // U+00E9, for example, becomes 0xC3 0xA9: its upper bits (3) go into the lead byte, its
        // low six (0x29) into the next.
        byte(0xC0 | code >> 6), byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | code >> 12), byte(0x80 | (code >> 6 & 0x3F)), byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | code >> 18), byte(0x80 | (code >> 12 & 0x3F));
        byte(0x80 | (code >> 6 & 0x3F)), byte(0x80 | (code & 0x3F));
    }
}

CodePoint next_utf8(std::string_view text, std::size_t at, bool surrogates_allowed) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // Requires at < text.size(); only the bytes after the lead are checked against the end.
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07u;
    } else {
        return {};
    }
    if (at + length > text.size()) return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {};
        code = code << 6 | (byte(at + i) & 0x3Fu);
    }
    // The least code each length may carry, indexed by length. C0 80 decodes to 0, below the 0x80
    // of two bytes, so it is refused as overlong.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = code >= 0xD800 && code < 0xE000;
    if (code < kLeast[length] || code > 0x10FFFF || (surrogate && !surrogates_allowed)) return {};
    return {code, length};
}

std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Begins at the first byte that would be cut off, and steps back over at most three
    // continuation bytes, as many as a sequence can have.
    std::size_t start = max_bytes;
    std::size_t back = 0;
    while (start > 0 && back < 3 && (byte(start) & 0xC0) == 0x80) {
        --start;
        ++back;
    }
    const unsigned char lead = byte(start);
    const std::size_t length = (lead & 0xE0) == 0xC0   ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 1;
    // Cut back only over a real sequence that straddles the limit.
    const bool straddles = back > 0 && back < length && start + length > max_bytes;
    // With 61 C3 A9 and max_bytes 2, start moves from A9 back to C3, whose two bytes end past the
    // limit, so only 61 stays.
    return text.substr(0, straddles ? start : max_bytes);
}

std::string random_name(std::size_t count, std::uint64_t process_id) {
    // Seeded anew in each process: children of a fork() that tried their parent's sequence of
    // names would all collide with the files a killed writer left behind, until the tries run
    // out and a write fails.
    static std::mt19937_64 random;
    static std::uint64_t seeded_for = 0;
    if (seeded_for != process_id) {
        seeded_for = process_id;
        random.seed(std::random_device{}() ^
                    static_cast<std::uint64_t>(
                        std::chrono::steady_clock::now().time_since_epoch().count()));
    }
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    std::uint64_t r = random();
    for (std::size_t i = 0; i < count; ++i) {
        // One 64-bit draw serves twelve digits, as 36^12 is below 2^64 and 36^13 is above it.
        if (i % 12 == 0 && i > 0) r = random();
        s += digits[r % 36];
        r /= 36;
    }
    return s;
}

}  // namespace zephalin::text
