#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "palette/name_order.h"

namespace zephalin {
namespace {

struct Order {
    const char* name;
    std::vector<std::string> scrambled;
    std::vector<std::string> sorted;
};

void PrintTo(const Order& order, std::ostream* out) {
    *out << order.name;
}

class NameOrderTest : public ::testing::TestWithParam<Order> {};

TEST_P(NameOrderTest, NamesAreInCaseFoldedCodePointOrderTiesByExactName) {
    std::vector<std::string> names = GetParam().scrambled;
    sort_palette_names(names);
    EXPECT_EQ(names, GetParam().sorted);
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, NameOrderTest,
    ::testing::Values(
        Order{"FileSystemHashOrder",
              {"charlie", "alpha", "foxtrot", "echo", "bravo", "delta"},
              {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"}},
        Order{"LetterCaseDisregarded",
              {"beta", "Gamma", "alpha", "Beta2"},
              {"alpha", "beta", "Beta2", "Gamma"}},
        // Names that fold alike: capitals first, as their code points are lower.
        Order{"TiesByExactName", {"red", "Red", "RED", "rEd"}, {"RED", "Red", "rEd", "red"}},
        Order{"ShorterPrefixFirst", {"sea2", "Sea", "sea10", ""}, {"", "Sea", "sea10", "sea2"}},
        // After folding '_' (U+5F) lies before the letters (U+61 on).
        Order{"PunctuationByCodePoint", {"b", "_a", "A", "1"}, {"1", "_a", "A", "b"}},
        Order{"AccentedLettersAfterZ",
              {"\xC3\x89t\xC3\xA9", "zinc", "eau"},
              {"eau", "zinc", "\xC3\x89t\xC3\xA9"}},
        // Full folding: sharp s is "ss"; Greek final sigma is sigma; the Kelvin sign is k;
        // fullwidth capitals are fullwidth small letters.
        Order{"FullCaseFolding",
              {"\u00DFb", "ssa", "\xCE\xA3\xCE\xB1", "\xCF\x82\xCE\xB2", "\u212Ab", "ka",
               "\xEF\xBC\xA2", "\xEF\xBD\x81"},
              {"ka", "\u212Ab", "ssa", "\u00DFb", "\xCE\xA3\xCE\xB1", "\xCF\x82\xCE\xB2",
               "\xEF\xBD\x81", "\xEF\xBC\xA2"}},
        // A byte that is not UTF-8 sorts after every character below U+DC80; ties still go
        // by the exact bytes.
        Order{"InvalidUtf8AfterText",
              {"a\xFF", "a\xC3", "ab", "A\xFF"},
              {"ab", "a\xC3", "A\xFF", "a\xFF"}}),
    [](const ::testing::TestParamInfo<Order>& param_info) {
        return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace zephalin
