/*
 * Parses profile text into a table that answers lookups by section and key without rescanning. The
 * builder takes the text piece by piece, remembering the current section between pieces, and files
 * each entry either as a packed 64-bit colour number with its value in a block, or as strings in a
 * hash map. Its finish step sorts the colours, which the binary search in find relies on, so it
 * must come after the last piece. Storing and finding share one colour parser and one case
 * folding, so a name is looked up the way it was stored.
 */
#include "platform/profile/table.h"

#include <algorithm>

#include "platform/profile/lines.h"

namespace zephalin::profile {

namespace {

// Must fold case exactly as NameEqual does, or equal names would land in different buckets. The
// last step mixes high bits down, because FNV's multiplication carries changes only upwards.
std::uint64_t fold_hash(std::string_view section, std::string_view key) {
    std::uint64_t h = text::fnv1a_ascii_folded(text::kFnvBasis, section);
    h = text::fnv1a_byte(h, 0x100);  // not a byte: keeps ("ab","c") apart from ("a","bc")
    h = text::fnv1a_ascii_folded(h, key);
    return h ^ (h >> 29);
}

// Maps each byte value to its hexadecimal digit, or -1, so that one lookup both checks and
// converts a character.
struct HexDigits {
    constexpr HexDigits() {
        for (int c = 0; c < 256; ++c) {
            value[c] = c >= '0' && c <= '9'   ? c - '0'
                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
        }
    }
    int value[256] = {};
};
constexpr HexDigits kHex;

// Sorts in place, most significant byte first (a name table's millions of colours in a few
// passes, with no second array beside them); short runs, and the offsets below the keys, are
// sorted by insertion.
void sort_colours(std::uint64_t* first, std::uint64_t* last, unsigned shift) {
    // Below shift 32 all four key bytes have been used: such a run shares one key and differs only
    // in offsets.
    if (last - first <= 64 || shift < 32) {
        for (std::uint64_t* i = first + (first != last); i < last; ++i) {
            const std::uint64_t v = *i;
            std::uint64_t* j = i;
            for (; j > first && *(j - 1) > v; --j) *j = *(j - 1);
            *j = v;
        }
        return;
    }
    std::size_t count[256] = {};
    for (const std::uint64_t* p = first; p != last; ++p) ++count[(*p >> shift) & 0xFF];
    std::uint64_t* next[256];
    std::uint64_t* end[256];
    std::uint64_t* at = first;
    for (std::size_t b = 0; b < 256; ++b) {
        next[b] = at;
        at += count[b];
        end[b] = at;
    }
    // Lifts the value at a bucket's next free slot and keeps swapping it into the bucket it
    // belongs to, until a value for b itself turns up and fills the hole. Each swap puts one value
    // in its final bucket, so the pass is linear.
    for (std::size_t b = 0; b < 256; ++b) {
        while (next[b] != end[b]) {
            std::uint64_t v = *next[b];
            for (std::size_t d = (v >> shift) & 0xFF; d != b; d = (v >> shift) & 0xFF) {
                std::swap(v, *next[d]++);
            }
            *next[b]++ = v;
        }
    }
    at = first;
    for (std::size_t b = 0; b < 256; ++b) {
        sort_colours(at, at + count[b], shift - 8);
        at += count[b];
    }
}

}  // namespace

Name::Name(std::string_view s, std::string_view k) : section(s), key(k), hash(fold_hash(s, k)) {}

// The hash only rejects quickly; different names can share one, so the names themselves decide.
bool NameEqual::operator()(const Name& a, const Name& b) const noexcept {
    return a.hash == b.hash && equal_ascii_folded(a.section, b.section) &&
           equal_ascii_folded(a.key, b.key);
}

std::size_t SectionHash::operator()(std::string_view s) const noexcept {
    return static_cast<std::size_t>(fold_hash(s, {}));
}

bool SectionEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    return equal_ascii_folded(a, b);
}

// "#0A10ff" gives 0x0A10FF, the same number as "#0a10FF".
std::optional<std::uint32_t> colour_key(std::string_view key) {
    if (key.size() != 7 || key[0] != '#') return std::nullopt;
    std::uint32_t rgb = 0;
    for (std::size_t i = 1; i < 7; ++i) {
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
        const int d = kHex.value[static_cast<unsigned char>(key[i])];
        if (d < 0) return std::nullopt;
        rgb = rgb << 4 | static_cast<std::uint32_t>(d);
    }
    return rgb;
}

std::optional<std::string_view> Table::find(std::string_view section, std::string_view key) const {
    if (const std::optional<std::uint32_t> rgb = colour_key(key)) {
        const auto number = sections_.find(section);
        if (number != sections_.end() && number->second < kColourSections) {
            // For section 2 and "#0000ff" the upper half is 0x020000FF. The lower half is zero, so
            // the search lands on that key's entry whatever its offset is.
            const std::uint64_t wanted = std::uint64_t{number->second << 24 | *rgb} << 32;
            const auto hit = std::lower_bound(colours_.begin(), colours_.end(), wanted);
            if (hit != colours_.end() && (*hit >> 32) == (wanted >> 32)) {
                // The low half holds the place of the value: 0x00300010 is block 3, byte 16.
                const auto offset = static_cast<std::uint32_t>(*hit);
                const std::string_view block = blocks_[offset >> kBlockBits];
                std::size_t at = offset & (kBlockSize - 1);
                std::size_t length = 0;
                // Undoes the length coding of add_colour: bytes 0xAC 0x02 give 44 + (2 << 7) =
                // 300.
                for (unsigned shift = 0;; shift += 7) {
                    const auto b = static_cast<unsigned char>(block[at++]);
                    length |= static_cast<std::size_t>(b & 0x7F) << shift;
                    if ((b & 0x80) == 0) break;
                }
                return block.substr(at, length);
            }
        }
    }
    // Colours past the compact room (in the 256th section on, or beyond 4 GB of names) are
    // here, after every compact one of their section in the file.
    const auto found = others_.find(Name{section, key});
    if (found == others_.end()) return std::nullopt;
    return found->second;
}

// A deque never moves its elements when it grows at the end, so views returned earlier stay valid.
std::string_view TableBuilder::keep(std::string_view s) {
    return table_.names_.emplace_back(s);
}

// Returns false, with nothing stored, when the value needs a new block and the block numbers are
// used up; add_lines then puts the entry into others_.
bool TableBuilder::add_colour(std::uint32_t key, std::string_view value) {
    constexpr std::size_t kLengthBytes = 5;
    const std::size_t needed = value.size() + kLengthBytes;
    auto& blocks = table_.blocks_;
    if (blocks.empty() || blocks.back().size() + needed > Table::kBlockSize) {
        if (blocks.size() == Table::kMaxBlocks) return false;
        // A value longer than a block gets a block of its own.
        blocks.emplace_back().reserve(std::max(Table::kBlockSize, needed));
    }
    std::string& block = blocks.back();
    // The check above leaves the start below kBlockSize, so it fits in the 20 bits under the block
    // number.
    table_.colours_.push_back(std::uint64_t{key} << 32 |
                              ((blocks.size() - 1) << Table::kBlockBits | block.size()));
    std::size_t length = value.size();
    do {
        const auto low = static_cast<char>(length & 0x7F);
        length >>= 7;
        block += length ? static_cast<char>(low | 0x80) : low;
    } while (length);
    block += value;
    return true;
}

void TableBuilder::add_lines(std::string_view text) {
    const std::size_t start = started_ ? 0 : skip_bom(text);
    started_ = true;
    LineScanner lines(text, start);
    Line line;
    while (lines.next(line)) {
        const Parsed p = classify(text, line);
        if (p.kind == Kind::kHeader) {
            // An empty or repeated section name switches collecting off until the next header, so
            // its entries are skipped.
            searchable_ = !p.name.empty() && !table_.sections_.contains(p.name);
            if (searchable_) {
                section_ = keep(p.name);
                // Taken before the insertion, so the first section is number 0.
                section_number_ = static_cast<std::uint32_t>(table_.sections_.size());
                table_.sections_.emplace(section_, section_number_);
            }
            continue;
        }
        if (p.kind != Kind::kEntry || !searchable_) continue;
        const std::string_view value =
            strip_quotes(text.substr(p.value_begin, p.value_end - p.value_begin));
        const std::optional<std::uint32_t> rgb = colour_key(p.name);
        // Repeated colours are added too; finish drops all but the first of each key.
        if (rgb && section_number_ < Table::kColourSections &&
            add_colour(section_number_ << 24 | *rgb, value)) {
            continue;
        }
        // Checked before keep, so a repeated key leaves no unused strings behind.
        if (!table_.others_.contains(Name{section_, p.name})) {
            table_.others_.emplace(Name{section_, keep(p.name)}, keep(value));
        }
    }
}

Table TableBuilder::finish() {
    // Offsets grow in file order, so sorting by key, then offset, puts the first of each key
    // first. A table kept in colour order needs no sorting.
    auto& colours = table_.colours_;
    if (!std::is_sorted(colours.begin(), colours.end())) {
        sort_colours(colours.data(), colours.data() + colours.size(), 56);
    }
    colours.erase(std::unique(colours.begin(), colours.end(),
                              [](Table::Colour a, Table::Colour b) { return a >> 32 == b >> 32; }),
                  colours.end());
    // The move hands over the deque's storage, so the views into it stay valid; the builder is not
    // to be used afterwards.
    return std::move(table_);
}

}  // namespace zephalin::profile
