/*
 * Builds a hash table over a profile text in one pass. Each line is split off and classified; a
 * header sets the current section, and the entries after it are filed under that section and their
 * key. Names and values stay views into the text.
 */
#include "platform/profile/index.h"

#include <algorithm>
#include <unordered_set>

#include "platform/profile/lines.h"

namespace zephalin::profile {

namespace {

std::uint64_t fold_hash(std::string_view section, std::string_view key) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    const auto mix = [&h](std::string_view s) {
        for (const char c : s) {
            h ^= static_cast<unsigned char>(fold(c));
            h *= 1099511628211ull;
        }
    };
    mix(section);
    h ^= 0x100;  // not a byte: keeps ("ab","c") apart from ("a","bc")
    h *= 1099511628211ull;
    mix(key);
    // Folds high bits into the low ones, since a 32-bit size_t keeps only the low half.
    return h ^ (h >> 29);
}

struct SectionHash {
    std::size_t operator()(std::string_view s) const noexcept {
        return static_cast<std::size_t>(fold_hash(s, {}));
    }
};

struct SectionEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return equal_folded(a, b);
    }
};

}  // namespace

Name::Name(std::string_view s, std::string_view k) : section(s), key(k), hash(fold_hash(s, k)) {}

bool NameEqual::operator()(const Name& a, const Name& b) const noexcept {
    return a.hash == b.hash && equal_folded(a.section, b.section) && equal_folded(a.key, b.key);
}

void build_index(std::string_view text, Index& index) {
    std::unordered_set<std::string_view, SectionHash, SectionEqual> seen;
    // One bucket per line at most: no rehashing while a large table is read.
    index.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    LineScanner lines(text, skip_bom(text));
    Line line;
    std::string_view section;
    bool searchable = false;
    while (lines.next(line)) {
        const Parsed p = classify(text, line);
        if (p.kind == Kind::kHeader) {
            section = p.name;
            // An empty or repeated name turns indexing off until the next header: after [A], [B],
            // a section [a] adds nothing.
            searchable = !section.empty() && seen.insert(section).second;
        } else if (p.kind == Kind::kEntry && searchable) {
            // try_emplace leaves an existing entry alone, so with x=1 and then X=2 in one section
            // the value stays 1.
            index.try_emplace(
                Name{section, p.name},
                strip_quotes(text.substr(p.value_begin, p.value_end - p.value_begin)));
        }
    }
}

}  // namespace zephalin::profile
