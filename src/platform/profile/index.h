// The index of a cached file: every readable entry, found without a scan and without an
// allocation per lookup.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace zephalin::profile {

// Keys are views into the indexed bytes, and a lookup key is made of the caller's views. Hash
// and equality fold ASCII case; the hash is computed once per key and kept in it, so that
// rehashing and chains cost no rehash.
struct Name {
    Name(std::string_view s, std::string_view k);
    std::string_view section;
    std::string_view key;
    std::uint64_t hash;
};

struct NameHash {
    std::size_t operator()(const Name& n) const noexcept {
        return static_cast<std::size_t>(n.hash);
    }
};

struct NameEqual {
    bool operator()(const Name& a, const Name& b) const noexcept;
};

// Values are stored with their quotes already removed, as views into the indexed bytes.
using Index = std::unordered_map<Name, std::string_view, NameHash, NameEqual>;

// Every readable entry of text: first section of a name, first key of a name in it. The
// index points into text, which must outlive it unchanged.
void build_index(std::string_view text, Index& index);

}  // namespace zephalin::profile
