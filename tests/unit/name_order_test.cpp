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

TEST_P(NameOrderTest, NamesAreInTheOrderOfTheirKeysTiesByExactName) {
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
        Order{"AsAFileManagerListsThem",
              {"b10", "Zebra", "b9", "\u00C9clair", "apfel", "\u00C4rger"},
              {"apfel", "\u00C4rger", "b9", "b10", "\u00C9clair", "Zebra"}},
        Order{"LetterCaseDisregarded",
              {"beta", "Gamma", "alpha", "Beta2"},
              {"alpha", "beta", "Beta2", "Gamma"}},
        // Names that fold alike: capitals first, as their code points are lower.
        Order{"TiesByExactName", {"red", "Red", "RED", "rEd"}, {"RED", "Red", "rEd", "red"}},
        Order{"ShorterPrefixFirst", {"sea2", "Sea", "sea10", ""}, {"", "Sea", "sea2", "sea10"}},
        // Equal values by their digits, so leading zeros first; a value wider than any
        // machine integer still by its value; a number sorts where its digit does, before
        // the letters and after '-' (U+2D).
        Order{"DigitRunsByValue",
              {"v3", "v100", "v03", "x1.10", "v20", "x1.9", "v", "n99999999999999999999999",
               "n100000000000000000000000", "v-1", "vv", "v003"},
              {"n99999999999999999999999", "n100000000000000000000000", "v", "v-1", "v003", "v03",
               "v3", "v20", "v100", "vv", "x1.9", "x1.10"}},
        // After folding '_' (U+5F) lies before the letters (U+61 on).
        Order{"PunctuationByCodePoint", {"b", "_a", "A", "1"}, {"1", "_a", "A", "b"}},
        // Unaccented first; accents decide before letter case does.
        Order{"AccentsAfterTheLetters",
              {"\u00E9clair", "ecluse", "r\u00E9sum\u00E9", "Resume", "\u00C9clair", "resume",
               "R\u00E9sum\u00E9", "resum\u00E9", "eclair", "ezra"},
              {"eclair", "\u00C9clair", "\u00E9clair", "ecluse", "ezra", "Resume", "resume",
               "resum\u00E9", "R\u00E9sum\u00E9", "r\u00E9sum\u00E9"}},
        // A name written decomposed, as some systems store file names, sorts by the same
        // letters and accents as its composed form; the exact name puts 'E' before U+00C9.
        Order{"DecomposedLikeComposed",
              {"Emma", "\u00C9mile", "E\u0301mile", "Emile", "\u00C5se", "A\u030Asa"},
              {"A\u030Asa", "\u00C5se", "Emile", "E\u0301mile", "\u00C9mile", "Emma"}},
        // Accents of different classes in either order are the same accents: dot below and
        // acute.
        Order{"AccentsInCanonicalOrder",
              {"a\u0323\u0302", "a\u0301\u0323", "a\u0323\u0300", "a\u0323\u0301"},
              {"a\u0323\u0300", "a\u0301\u0323", "a\u0323\u0301", "a\u0323\u0302"}},
        // A digit run ends the letter before it: accents on the digits are the number's, so
        // an unaccented letter before accented digits still comes before an accented one.
        Order{"AccentsOfDigitsApartFromTheLetterBefore",
              {"\u00E12", "A2\u0308\u0308", "a2"},
              {"a2", "A2\u0308\u0308", "\u00E12"}},
        // Full folding: sharp s is "ss"; Greek final sigma is sigma; the Kelvin sign is k;
        // fullwidth capitals are fullwidth small letters.
        Order{"FullCaseFolding",
              {"\u00DFb", "ssa", "\xCE\xA3\xCE\xB1", "\xCF\x82\xCE\xB2", "\u212Ab", "ka",
               "\xEF\xBC\xA2", "\xEF\xBD\x81"},
              {"ka", "\u212Ab", "ssa", "\u00DFb", "\xCE\xA3\xCE\xB1", "\xCF\x82\xCE\xB2",
               "\xEF\xBD\x81", "\xEF\xBC\xA2"}},
        // Letters that canonical decomposition does not split keep their own place, after z.
        Order{"UndecomposedLettersAfterZ",
              {"\u00F8l", "zinc", "oz", "\u0153uf"},
              {"oz", "zinc", "\u00F8l", "\u0153uf"}},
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
