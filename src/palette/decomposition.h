// Unicode's canonical decomposition and combining classes, for setting accents apart from the
// letters that carry them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace zephalin {

struct Decomposition {
    char32_t from;
    std::array<char32_t, 4> to;  // the full decomposition; unused places are 0
};

struct CombiningClassRun {
    char32_t first;
    char32_t last;
    std::uint8_t combining_class;
};

// Every code point with a canonical decomposition, Hangul syllables aside, sorted by `from`.
std::span<const Decomposition> canonical_decompositions();
// Every run of code points of one combining class other than 0, in order.
std::span<const CombiningClassRun> combining_class_runs();

// The code point's full canonical decomposition, or the code point itself where it has none.
void append_decomposed(std::u32string& out, char32_t code);
// 0 for a starter (a letter, a digit, ...); an accent's class orders it among the others.
std::uint8_t combining_class(char32_t code);

}  // namespace zephalin
