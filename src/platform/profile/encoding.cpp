/*
 * Turns a file's raw bytes into editable text and back. decode picks the encoding from the first
 * two bytes and records it in Decoded, with any odd last byte; encode needs both to rebuild the
 * same form. Bytes without a mark pass through both ways unconverted.
 */
#include "platform/profile/encoding.h"

#include <cstdint>

#include "platform/text.h"

namespace zephalin::profile {

namespace {

constexpr std::string_view kLe = "\xFF\xFE";
constexpr std::string_view kBe = "\xFE\xFF";

std::uint32_t unit_at(std::string_view bytes, std::size_t i, Encoding encoding) {
    const std::uint32_t b0 = static_cast<unsigned char>(bytes[i]);
    const std::uint32_t b1 = static_cast<unsigned char>(bytes[i + 1]);
    return encoding == Encoding::kUtf16Le ? (b1 << 8 | b0) : (b0 << 8 | b1);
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
    // Rounded down to whole units: 7 bytes give end 6, and byte 6 becomes the tail.
    const std::size_t end = view.size() - (view.size() % 2);
    out.text.reserve(end);
    for (std::size_t i = 2; i < end; i += 2) {
        std::uint32_t c = unit_at(view, i, out.encoding);
        // The second unit of a pair ends at i + 3, so that offset must lie before end; a high
        // surrogate in the last unit stays alone.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < end) {
            const std::uint32_t low = unit_at(view, i + 2, out.encoding);
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        text::append_utf8(out.text, c);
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
        // Surrogates included, as decode makes them of units without their pair.
        const text::CodePoint next = text::next_utf8(s, i, true);
        // bytes already holds the mark and whatever was converted before this point, so on false
        // the caller must not use it.
        if (next.length == 0) return false;
        i += next.length;
        std::uint32_t c = next.code;
        if (c < 0x10000) {
            append_unit(c, text.encoding, bytes);
        } else {
            // Undoes decode's sum: 0x1F600 leaves 0xF600, whose upper bits 0x3D and lower ten
            // 0x200 give D83D DE00.
            c -= 0x10000;
            append_unit(0xD800 + (c >> 10), text.encoding, bytes);
            append_unit(0xDC00 + (c & 0x3FF), text.encoding, bytes);
        }
    }
    bytes += text.tail;
    return true;
}

}  // namespace zephalin::profile
