// The parsed form of a profile file: every readable entry, found without a scan. Colour keys
// ("#rrggbb", as a name table holds millions of) are kept compactly: a sorted array of 24-bit
// keys with offsets into one block of values, about nine bytes a name beside the name itself.
// The file's text is not kept.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zephalin::profile {

// Hash and equality of names fold ASCII case; the hash is computed once per key and kept in it.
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

struct SectionHash {
    std::size_t operator()(std::string_view s) const noexcept;
};

struct SectionEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};

class Table {
  public:
    // The value of key in section, its quotes removed, not cut; none when it is not there.
    std::optional<std::string_view> find(std::string_view section, std::string_view key) const;
    // Whether the file is mostly colour names, as a name table is.
    bool names_colours() const { return colours_.size() > others_.size(); }

  private:
    friend class TableBuilder;
    // The key (section's number << 24 | red << 16 | green << 8 | blue) above where the value
    // is in blocks_ (block << kBlockBits | start; there a length, seven bits a byte, low first,
    // the top bit set on all but the last, then the bytes): one number, sorted as one.
    using Colour = std::uint64_t;
    static constexpr std::size_t kColourSections = 255;
    // Values go into blocks of a fixed size, so that a growing table is never copied whole.
    static constexpr unsigned kBlockBits = 20;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;
    static constexpr std::size_t kMaxBlocks = std::size_t{1} << (32 - kBlockBits);

    std::vector<Colour> colours_;  // sorted by key; the first of a key in the file only
    std::vector<std::string> blocks_;
    // The searchable sections (the first of each name), numbered in the order of the file.
    std::unordered_map<std::string_view, std::uint32_t, SectionHash, SectionEqual> sections_;
    std::unordered_map<Name, std::string_view, NameHash, NameEqual> others_;
    std::deque<std::string> names_;  // what sections_ and others_ point into
};

// Builds a Table from a file's text given in pieces that each end at a line end (the last may
// end without one): first section of a name, first key of a name in it.
class TableBuilder {
  public:
    void add_lines(std::string_view text);
    Table finish();

  private:
    std::string_view keep(std::string_view s);
    bool add_colour(std::uint32_t key, std::string_view value);

    Table table_;
    bool started_ = false;
    bool searchable_ = false;
    std::string_view section_;
    std::uint32_t section_number_ = 0;
};

// The key of a colour, "#" and six hexadecimal digits in either case; none for other keys.
std::optional<std::uint32_t> colour_key(std::string_view key);

}  // namespace zephalin::profile
