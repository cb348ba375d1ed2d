// Wildcard names, as a table of cases.
#include "platform/profile/wildcard.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zephalin::profile {
namespace {

struct MatchCase {
    std::string pattern;
    std::string name;
    bool matches;
};

std::ostream& operator<<(std::ostream& os, const MatchCase& c) {
    return os << '"' << c.pattern << "\" vs \"" << c.name << '"';
}

const MatchCase kMatchCases[] = {
    {"", "", true},
    {"", "a", false},
    {"*", "", true},
    {"*", "anything.ini", true},
    {"**", "", true},
    {"?", "", false},
    {"?", "a", true},
    {"?", "ab", false},
    {"??", "ab", true},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"abc", "abc", true},
    {"abc", "ABC", true},
    {"ColorPalette_*.ini", "colorpalette_Warm.INI", true},
    {"ColorPalette_*.ini", "ColorPalette_.ini", true},
    {"ColorPalette_*.ini", "ColorPalette_x.ini.bak", false},
    {"ColorPalette_*.ini", "xColorPalette_a.ini", false},
    {"*.ini", ".ini", true},
    {"*.ini", "a.in", false},
    {"*.*", "noext", false},  // no Windows 8.3 quirks: the dot is literal
    {"a*b*c", "abc", true},
    {"a*b*c", "aXbYc", true},
    {"a*b*c", "aXcYb", false},
    {"a*b", "abab", true},
    {"*ab", "aab", true},
    {"*a", "b", false},
    {"a*", "a", true},
    {"*?", "", false},
    {"*?", "x", true},
    {"?*?", "x", false},
    {"?*?", "xy", true},
    {"[ab]", "[ab]", true},  // brackets are literal
    {"[ab]", "a", false},
    {"\\*", "\\x", true},  // so is a backslash
    {"a.b", "aXb", false},
    {"Ä*", "ä", false},  // only ASCII letters fold
    {"Ä*", "Äx", true},
    {"色*", "色名.ini", true},
    {"?", "色", false},  // "?" is one byte
    {"???", "色", true},
};

class MatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTable, Matches) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Wildcard, MatchTable, ::testing::ValuesIn(kMatchCases));

TEST(Wildcard, NoExponentialBacktracking) {
    const std::string name(20000, 'a');
    const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
    // Backtracking would take years here, not fail: the test's time limit catches that.
    EXPECT_FALSE(wildcard_match(pattern, name));
    EXPECT_TRUE(wildcard_match(pattern.substr(0, pattern.size() - 1), name));
}

}  // namespace
}  // namespace zephalin::profile
