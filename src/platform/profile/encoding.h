// Files in UTF-16 with a byte-order mark (what Windows editors save as "Unicode", and what the
// Windows profile services read) are read and written as UTF-8 text, and written back in
// UTF-16 of the same byte order.
#pragma once

#include <string>
#include <string_view>

namespace zephalin::profile {

enum class Encoding { kBytes, kUtf16Le, kUtf16Be };

struct Decoded {
    Encoding encoding = Encoding::kBytes;
    std::string text;  // what the text rules read: the bytes themselves, or UTF-8
    std::string tail;  // of UTF-16: an odd last byte, kept as it was
    bool operator==(const Decoded&) const = default;
};

// Every UTF-16 code unit comes back: one without its pair becomes the three bytes UTF-8 would
// give it, and encode turns those back into that unit.
Decoded decode(std::string bytes);

// The file's bytes for text in the given encoding; false when text holds what UTF-16 cannot
// hold (bytes that are not UTF-8).
bool encode(const Decoded& text, std::string& bytes);

}  // namespace zephalin::profile
