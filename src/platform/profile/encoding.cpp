#include "platform/profile/encoding.h"

#include <cstdint>

namespace zephalin::profile {

namespace {

constexpr std::string_view kLe = "\xFF\xFE";
constexpr std::string_view kBe = "\xFE\xFF";

std::uint32_t unit_at(std::string_view bytes, std::size_t i, Encoding encoding) {
    const std::uint32_t b0 = static_cast<unsigned char>(bytes[i]);
    const std::uint32_t b1 = static_cast<unsigned char>(bytes[i + 1]);
    return encoding == Encoding::kUtf16Le ? (b1 << 8 | b0) : (b0 << 8 | b1);
}

void append_utf8(std::uint32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void append_unit(std::uint32_t unit, Encoding encoding, std::string& out) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    if (encoding == Encoding::kUtf16Le) {
        out += low;
        out += high;
    } else {
        out += high;
        out += low;
    }
}

// The next code point of UTF-8 text (surrogates included, as decode makes them); false at
// bytes that are not such a sequence.
bool next_code_point(std::string_view s, std::size_t& i, std::uint32_t& c) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    if (lead < 0x80) {
        c = lead;
        length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
        c = lead & 0x1Fu;
        length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        c = lead & 0x0Fu;
        length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        c = lead & 0x07u;
        length = 4;
    } else {
        return false;
    }
    if (i + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return false;
        c = c << 6 | (byte(i + k) & 0x3Fu);
    }
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF) return false;
    i += length;
    return true;
}

}  // namespace

Decoded decode(std::string bytes) {
    Decoded out;
    const std::string_view view(bytes);
    if (view.starts_with(kLe)) {
        out.encoding = Encoding::kUtf16Le;
    } else if (view.starts_with(kBe)) {
        out.encoding = Encoding::kUtf16Be;
    } else {
        out.text = std::move(bytes);
        return out;
    }
    const std::size_t end = view.size() - (view.size() % 2);
    out.text.reserve(end);
    for (std::size_t i = 2; i < end; i += 2) {
        std::uint32_t c = unit_at(view, i, out.encoding);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < end) {
            const std::uint32_t low = unit_at(view, i + 2, out.encoding);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        append_utf8(c, out.text);
    }
    out.tail = view.substr(end);
    return out;
}

bool encode(const Decoded& text, std::string& bytes) {
    if (text.encoding == Encoding::kBytes) {
        bytes = text.text;
        return true;
    }
    bytes.clear();
    bytes.reserve(2 + 2 * text.text.size() + text.tail.size());
    bytes += text.encoding == Encoding::kUtf16Le ? kLe : kBe;
    const std::string_view s(text.text);
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t c = 0;
        if (!next_code_point(s, i, c)) return false;
        if (c < 0x10000) {
            append_unit(c, text.encoding, bytes);
        } else {
            c -= 0x10000;
            append_unit(0xD800 + (c >> 10), text.encoding, bytes);
            append_unit(0xDC00 + (c & 0x3FF), text.encoding, bytes);
        }
    }
    bytes += text.tail;
    return true;
}

}  // namespace zephalin::profile
