// The text rules of profile files, as tables of cases.
#include "platform/profile/text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zephalin::profile {
namespace {

using namespace std::string_literals;

// A missing key gives this text, which no row stores as a value, so a test can tell it from a key
// whose value is empty. It is three characters of 3 bytes each: size 4 leaves room for the first,
// size 3 for none.
constexpr std::string_view kFallback = "未設定";

// The character comes first here, the reverse of the std::string constructor below; swapped there,
// a char would quietly convert to a count.
std::string repeat(char c, std::size_t n) {
    return std::string(n, c);
}

// Shows bytes so that line ends, NULs and high bytes can be told apart in failure messages.
std::string visible(std::string_view s) {
    std::string out;
    // Bytes from 0x80 up pass through unchanged, so Japanese text stays readable in a message.
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == 0)
            out += "\\0";
        else
            out += ch;
    }
    // The limit of 200 applies to the escaped form, while the number appended counts the bytes of
    // the input. The tests compare these shown forms, so for long values the count matters: 1023
    // and 1024 letters a share their first 200 and differ only in "(1023 bytes)" and "(1024
    // bytes)".
    return out.size() > 200 ? out.substr(0, 200) + "...(" + std::to_string(s.size()) + " bytes)"
                            : out;
}

// ---------------------------------------------------------------------------------------------
// Reading

struct ReadCase {
    const char* what;
    // A std::string, so that rows written with the s suffix keep the NULs inside them and what
    // follows.
    std::string text;
    std::string section;
    std::string key;
    // Counts one byte more than the result may hold, as for a C buffer with its closing NUL: 1024
    // allows 1023 bytes, 2 allows one, 1 allows none. It is signed so that rows can ask with a
    // negative size, which gives an empty result just as 0 does.
    std::int32_t size;
    std::string expected;
};

// GoogleTest finds this operator by the argument's type and prints the row's description when a
// case fails.
std::ostream& operator<<(std::ostream& os, const ReadCase& c) {
    return os << c.what;
}

// The expected field is a std::string, to which a string_view does not convert implicitly, hence
// this copy. It and the two strings below must stay above the table: objects at namespace scope in
// one file are initialized in the order of their definitions, and the rows copy them.
const std::string kF(kFallback);
const std::string kA1023 = repeat('a', 1023);
const std::string kA1024 = repeat('a', 1024);

// The first section of the asked name is the only one searched: with a=1 under [s] and k=2 under a
// later [S], k gives the fallback. The first = splits a line, so a=b=c is key a with value b=c. A
// header runs to its last ], so [a]b] names a]b. A NUL ends its line early: a header with one
// before its ] opens no section. A character that does not fit whole is dropped: 1021 letters and
// a 3-byte character make 1024 bytes, one over the limit of size 1024, so 1021 remain.
const ReadCase kReadCases[] = {
    {"plain CRLF", "[s]\r\nk=v\r\n", "s", "k", 1024, "v"},
    {"plain LF", "[s]\nk=v\n", "s", "k", 1024, "v"},
    {"plain CR only", "[s]\rk=v\rj=w\r", "s", "j", 1024, "w"},
    {"CR only, first key", "[s]\rk=v\rj=w", "s", "k", 1024, "v"},
    {"mixed line ends", "[s]\r\na=1\nb=2\rc=3", "s", "c", 1024, "3"},
    {"no final line end", "[s]\nk=v", "s", "k", 1024, "v"},
    {"section case", "[Colour]\nk=v\n", "cOLOUR", "k", 1024, "v"},
    {"key case", "[s]\nPalette1=v\n", "s", "PALETTE1", 1024, "v"},
    {"value case kept", "[s]\nk=AbC\n", "s", "k", 1024, "AbC"},
    {"blanks around everything", "  [  s  ]  \n   k  =  v  w  \n", "s", "k", 1024, "v  w"},
    {"tabs around everything", "\t[\ts\t]\t\n\tk\t=\tv\t\n", "s", "k", 1024, "v"},
    {"blanks in the query", "[s]\nk=v\n", "  s\t", "\tk ", 1024, "v"},
    {"blank inside a key", "[s]\nmy key=v\n", "s", "my key", 1024, "v"},
    {"double quotes", "[s]\nk=\"v w\"\n", "s", "k", 1024, "v w"},
    {"single quotes", "[s]\nk='v'\n", "s", "k", 1024, "v"},
    {"quotes keep inner blanks", "[s]\nk= \" v \" \n", "s", "k", 1024, " v "},
    {"only one pair of quotes", "[s]\nk=\"\"v\"\"\n", "s", "k", 1024, "\"v\""},
    {"quotes that do not match", "[s]\nk=\"v'\n", "s", "k", 1024, "\"v'"},
    {"lone quote", "[s]\nk=\"\n", "s", "k", 1024, "\""},
    {"empty quotes", "[s]\nk=\"\"\n", "s", "k", 1024, ""},
    {"quote only at the start", "[s]\nk=\"v\n", "s", "k", 1024, "\"v"},
    {"first section wins", "[s]\nk=1\n[s]\nk=2\n", "s", "k", 1024, "1"},
    {"later section of the same name is not searched", "[s]\na=1\n[S]\nk=2\n", "s", "k", 1024, kF},
    {"other sections in between", "[s]\nk=1\n[t]\nk=2\n", "t", "k", 1024, "2"},
    {"first key wins", "[s]\nk=1\nK=2\n", "s", "k", 1024, "1"},
    {"key in another section only", "[s]\na=1\n[t]\nk=2\n", "s", "k", 1024, kF},
    {"line without = is no key", "[s]\nk\n", "s", "k", 1024, kF},
    {"line without = does not hide a later key", "[s]\nk\nk=2\n", "s", "k", 1024, "2"},
    {"comment", "[s]\n;k=1\nk=2\n", "s", "k", 1024, "2"},
    {"comment after blanks", "[s]\n  ; k=1\n", "s", "k", 1024, kF},
    {"comment is not a key named ;", "[s]\n;k=1\n", "s", ";k", 1024, kF},
    {"hash is no comment", "[s]\n#k=1\n", "s", "#k", 1024, "1"},
    {"empty value", "[s]\nk=\n", "s", "k", 1024, ""},
    {"blank value", "[s]\nk =   \t\n", "s", "k", 1024, ""},
    {"missing key", "[s]\nk=v\n", "s", "x", 1024, kF},
    {"missing section", "[s]\nk=v\n", "t", "k", 1024, kF},
    {"empty text", "", "s", "k", 1024, kF},
    {"empty section asked", "[s]\nk=v\n", "", "k", 1024, kF},
    {"empty key asked", "[s]\nk=v\n", "s", "  ", 1024, kF},
    {"key before any section", "k=1\n[s]\n", "s", "k", 1024, kF},
    {"empty section name", "[]\nk=1\n", "", "k", 1024, kF},
    {"blank section name", "[  ]\nk=1\n", " ", "k", 1024, kF},
    {"empty key name is no key", "[s]\n=1\n", "s", "", 1024, kF},
    {"first = splits", "[s]\na=b=c\n", "s", "a", 1024, "b=c"},
    {"no key holds =", "[s]\na=b=c\n", "s", "a=b", 1024, kF},
    {"= right after the key", "[s]\na==\n", "s", "a", 1024, "="},
    {"[a]b] is section a]b (last ])", "[a]b]\nk=1\n", "a]b", "k", 1024, "1"},
    {"[a]b] is not section a", "[a]b]\nk=1\n", "a", "k", 1024, kF},
    {"text after the last ]", "[s] junk\nk=1\n", "s", "k", 1024, "1"},
    {"blanks before ] trimmed", "[ a ] b ]\nk=1\n", "a ] b", "k", 1024, "1"},
    {"[ without ] is an ordinary line", "[s]\n[x=1\n", "s", "[x", 1024, "1"},
    {"[ without ] ends no section", "[s]\n[t\nk=1\n", "s", "k", 1024, "1"},
    {"header with =", "[a=b]\nk=1\n", "a=b", "k", 1024, "1"},
    {"BOM skipped", "\xEF\xBB\xBF[s]\r\nk=v\r\n", "s", "k", 1024, "v"},
    {"BOM only at the start", "[s]\n\xEF\xBB\xBFk=v\n", "s", "k", 1024, kF},
    {"NUL ends a value", "[s]\nk=ab\0cd\nj=2\n"s, "s", "k", 1024, "ab"},
    {"NUL line does not break the next", "[s]\nk=ab\0cd\nj=2\n"s, "s", "j", 1024, "2"},
    {"NUL at a line start", "[s]\n\0k=1\nk=2\n"s, "s", "k", 1024, "2"},
    {"NUL in a header", "[s\0]\nk=1\n"s, "s", "k", 1024, kF},
    {"NUL before =", "[s]\nk\0=1\n"s, "s", "k", 1024, kF},
    {"NULs only", "\0\0\0\0"s, "s", "k", 1024, kF},
    {"NUL in a key asked", "[s]\nk=1\n", "s", "k\0"s, 1024, kF},
    {"Japanese", "[色名]\n赤=あか\n", "色名", "赤", 1024, "あか"},
    {"Japanese value", "[ColorName]\n#FF0000=赤 (あか)\n", "ColorName", "#ff0000", 1024,
     "赤 (あか)"},
    {"fallback 未設定", "[s]\n", "s", "k", 1024, kF},
    {"1023 bytes fit size 1024", "[s]\nk=" + kA1023 + "\n", "s", "k", 1024, kA1023},
    {"1024 bytes cut at size 1024", "[s]\nk=" + kA1024 + "\n", "s", "k", 1024, kA1023},
    {"quoted 1023 bytes fit", "[s]\nk=\"" + kA1023 + "\"\n", "s", "k", 1024, kA1023},
    {"3-byte char ending at 1023", "[s]\nk=" + repeat('a', 1020) + "あ\n", "s", "k", 1024,
     repeat('a', 1020) + "あ"},
    {"3-byte char straddling 1023", "[s]\nk=" + repeat('a', 1021) + "あ\n", "s", "k", 1024,
     repeat('a', 1021)},
    {"3-byte char straddling by 2", "[s]\nk=" + repeat('a', 1022) + "あ\n", "s", "k", 1024,
     repeat('a', 1022)},
    {"4-byte char straddling", "[s]\nk=" + repeat('a', 1020) + "\xF0\x9F\x8E\xA8\n", "s", "k", 1024,
     repeat('a', 1020)},
    {"2-byte char straddling", "[s]\nk=" + repeat('a', 1022) + "é\n", "s", "k", 1024,
     repeat('a', 1022)},
    {"Japanese cut", "[s]\nk=あいう\n", "s", "k", 6, "あ"},
    {"Japanese cut exact", "[s]\nk=あいう\n", "s", "k", 7, "あい"},
    {"invalid UTF-8 cut as bytes", "[s]\nk=\x80\x80\x80\x80\x80\n", "s", "k", 3, "\x80\x80"},
    {"size 2", "[s]\nk=ab\n", "s", "k", 2, "a"},
    {"size 1", "[s]\nk=ab\n", "s", "k", 1, ""},
    {"size 0", "[s]\nk=ab\n", "s", "k", 0, ""},
    {"size negative", "[s]\nk=ab\n", "s", "k", -7, ""},
    {"fallback cut by size", "", "s", "k", 4, "未"},
    {"fallback cut inside its first char", "", "s", "k", 3, ""},
    {"blank lines between", "\n\n[s]\n\n\n  \nk=v\n\n", "s", "k", 1024, "v"},
    {"1 MB value", "[s]\nk=" + repeat('x', 1 << 20) + "\nj=2\n", "s", "j", 1024, "2"},
};

class ReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTable, GivesWhatWindowsGives) {
    const ReadCase& c = GetParam();
    // Both sides go through visible, so a stray CR or NUL in a result shows up in the message.
    EXPECT_EQ(visible(read_value(c.text, c.section, c.key, kFallback, c.size)),
              visible(c.expected));
}

// No name generator is given, so cases are numbered by their place in the table, and a row put in
// the middle renumbers those after it. The descriptions could not serve as names, since they hold
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Profile, ReadTable, ::testing::ValuesIn(kReadCases));

// The fallback does not go through the rules for values in the text: leading spaces, a trailing
// tab and a pair of quotes all stay, where a value from a file would lose them.
TEST(ReadValue, FallbackLosesTrailingSpacesOnly) {
    EXPECT_EQ(read_value("", "s", "k", "  x  ", 1024), "  x");
    EXPECT_EQ(read_value("", "s", "k", "x\t", 1024), "x\t");
    EXPECT_EQ(read_value("", "s", "k", "\"q\"", 1024), "\"q\"");
    EXPECT_EQ(read_value("", "s", "k", "", 1024), "");
}

// The limit here is the number of bytes that may stay, without the extra one that read_value's
// size counts. The text takes 1 + 3 + 1 + 4 = 9 bytes, so its characters end at 1, 4, 5 and 9, and
// a limit between two of these falls back to the lower one.
TEST(CutUtf8, NeverSplitsASequence) {
    const std::string text = "aあb\xF0\x9F\x8E\xA8";
    EXPECT_EQ(cut_utf8(text, 0), "");
    EXPECT_EQ(cut_utf8(text, 1), "a");
    // Limits 2 and 3 land inside the 3-byte character, which goes as a whole.
    EXPECT_EQ(cut_utf8(text, 2), "a");
    EXPECT_EQ(cut_utf8(text, 3), "a");
    EXPECT_EQ(cut_utf8(text, 4), "aあ");
    EXPECT_EQ(cut_utf8(text, 5), "aあb");
    // Eight bytes would take in three of the last character's four, so the cut goes back to 5.
    EXPECT_EQ(cut_utf8(text, 8), "aあb");
    EXPECT_EQ(cut_utf8(text, 9), text);
    EXPECT_EQ(cut_utf8(text, 100), text);
}

// ---------------------------------------------------------------------------------------------
// Writing

struct WriteCase {
    const char* what;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    // The whole text expected after the write, not just the changed line; in a refused row it
    // equals before.
    std::string after;
};

std::ostream& operator<<(std::ostream& os, const WriteCase& c) {
    return os << c.what;
}

// Replacing touches the value's bytes alone, so the key's spelling and the blanks around it stay.
// A missing key goes below the last key line of the first section of that name, ahead of blank
// lines and comments, or right below the header if the section has no keys. A missing section goes
// at the end of the text. New lines take the first line end found in the text, CRLF if there is
// none: after "[s]\na=1\r\n" the added b=2 ends in LF. A refused write gives the text back
// unchanged.
const WriteCase kWriteCases[] = {
    {"empty file", "", "s", "k", "v", "[s]\r\nk=v\r\n"},
    {"replace in place", "[s]\r\nk=old\r\nj=2\r\n", "s", "k", "new", "[s]\r\nk=new\r\nj=2\r\n"},
    {"keeps the key's spelling and blanks", "[S]\r\n  KEY  =  old  \r\n", "s", "key", "new",
     "[S]\r\n  KEY  =  new  \r\n"},
    {"longer and shorter values", "[s]\nk=1\nj=2\n", "s", "k", "12345", "[s]\nk=12345\nj=2\n"},
    {"same value changes nothing", "[s]\r\nk = v \r\n", "s", "k", "v", "[s]\r\nk = v \r\n"},
    {"same quoted value changes nothing", "[s]\nk=\"v\"\n", "s", "k", "\"v\"", "[s]\nk=\"v\"\n"},
    {"quoted value replaced whole", "[s]\nk=\"v\"\n", "s", "k", "w", "[s]\nk=w\n"},
    {"empty value filled", "[s]\nk=\nj=2\n", "s", "k", "v", "[s]\nk=v\nj=2\n"},
    {"blank value filled after =", "[s]\nk =  \n", "s", "k", "v", "[s]\nk =v  \n"},
    {"value emptied", "[s]\nk=v\n", "s", "k", "", "[s]\nk=\n"},
    {"first key of the first section", "[s]\nk=1\nk=2\n[s]\nk=3\n", "s", "k", "9",
     "[s]\nk=9\nk=2\n[s]\nk=3\n"},
    {"missing key after the last key line", "[s]\r\na=1\r\n\r\n; note\r\n[t]\r\nx=1\r\n", "s", "b",
     "2", "[s]\r\na=1\r\nb=2\r\n\r\n; note\r\n[t]\r\nx=1\r\n"},
    {"missing key in a section without keys", "[s]\n; only a comment\n[t]\n", "s", "k", "v",
     "[s]\nk=v\n; only a comment\n[t]\n"},
    {"missing key in the last section", "[s]\na=1\n", "s", "b", "2", "[s]\na=1\nb=2\n"},
    {"missing key, last line without line end", "[s]\na=1", "s", "b", "2", "[s]\na=1\nb=2\n"},
    {"missing key, header without line end", "[s]", "s", "k", "v", "[s]\r\nk=v\r\n"},
    {"missing key goes into the first of two sections", "[s]\na=1\n[s]\nb=2\n", "s", "b", "3",
     "[s]\na=1\nb=3\n[s]\nb=2\n"},
    {"key of the same name outside the section untouched", "k=1\n[s]\n", "s", "k", "2",
     "k=1\n[s]\nk=2\n"},
    {"line with an empty key is no key line", "[s]\r\na=1\r\n=x\r\n", "s", "b", "2",
     "[s]\r\na=1\r\nb=2\r\n=x\r\n"},
    {"commented key is not the key", "[s]\n;k=1\n", "s", "k", "2", "[s]\nk=2\n;k=1\n"},
    {"line without = is not the key", "[s]\nk\n", "s", "k", "2", "[s]\nk=2\nk\n"},
    {"section case", "[Sec]\r\na=1\r\n", "SEC", "A", "2", "[Sec]\r\na=2\r\n"},
    {"missing section at the end", "[s]\r\na=1\r\n", "t", "k", "v", "[s]\r\na=1\r\n[t]\r\nk=v\r\n"},
    {"missing section, no final line end", "[s]\na=1", "t", "k", "v", "[s]\na=1\n[t]\nk=v\n"},
    {"missing section after a lone CR", "[a]\rk=v\r", "b", "k", "v", "[a]\rk=v\r[b]\rk=v\r"},
    {"missing section after blank lines", "[s]\na=1\n\n\n", "t", "k", "v",
     "[s]\na=1\n\n\n[t]\nk=v\n"},
    {"missing section after a comment only", "; note", "s", "k", "v", "; note\r\n[s]\r\nk=v\r\n"},
    {"LF style kept", "[s]\na=1\n", "t", "k", "v", "[s]\na=1\n[t]\nk=v\n"},
    {"CR style kept", "[s]\ra=1\r", "s", "b", "2", "[s]\ra=1\rb=2\r"},
    {"first line end decides", "[s]\na=1\r\n", "s", "b", "2", "[s]\na=1\r\nb=2\n"},
    {"BOM kept, empty rest", "\xEF\xBB\xBF", "s", "k", "v", "\xEF\xBB\xBF[s]\r\nk=v\r\n"},
    {"BOM kept", "\xEF\xBB\xBF[s]\na=1\n", "s", "a", "2", "\xEF\xBB\xBF[s]\na=2\n"},
    {"value written without outer blanks", "", "s", "k", "  v w\t", "[s]\r\nk=v w\r\n"},
    {"names written without outer blanks", "", " s ", " k ", "v", "[s]\r\nk=v\r\n"},
    {"section a]b", "", "a]b", "k", "v", "[a]b]\r\nk=v\r\n"},
    {"section a]b found again", "[a]b]\r\nk=v\r\n", "a]b", "k", "w", "[a]b]\r\nk=w\r\n"},
    {"value with =", "[s]\nk=1\n", "s", "k", "a=b", "[s]\nk=a=b\n"},
    {"NUL rest of a line kept", "[s]\nk=old\0junk\nx=1\n"s, "s", "k", "new",
     "[s]\nk=new\0junk\nx=1\n"s},
    {"Japanese", "[色名]\r\n赤=あか\r\n", "色名", "青", "あお", "[色名]\r\n赤=あか\r\n青=あお\r\n"},
    {"refused: key with =", "[s]\n", "s", "a=b", "v", "[s]\n"},
    {"refused: key starting with ;", "[s]\n", "s", ";k", "v", "[s]\n"},
    {"refused: key starting with [", "[s]\n", "s", "[k]", "v", "[s]\n"},
    {"refused: value with a line end", "[s]\n", "s", "k", "a\nb", "[s]\n"},
    {"refused: value with NUL", "[s]\n", "s", "k", "a\0b"s, "[s]\n"},
    {"refused: section with CR", "[s]\n", "s\rt", "k", "v", "[s]\n"},
    {"refused: empty key", "[s]\n", "s", " ", "v", "[s]\n"},
    {"refused: empty section", "[s]\n", "", "k", "v", "[s]\n"},
};

class WriteTable : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTable, ChangesOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    const std::string after = write_value(c.before, c.section, c.key, c.value);
    EXPECT_EQ(visible(after), visible(c.after));
    // For a refused write only the comparison above applies, since there is nothing new to read
    // back.
    if (can_write(c.section, c.key, c.value)) {
        // What was written reads back, and writing it again changes nothing.
        std::string expected(c.value);
        // Repeats by hand what reading does to a value: "  v w\t" becomes "v w". If the value is
        // empty or all blanks, the first search gives npos and erases everything; the second gives
        // npos too, and npos + 1 wraps to 0, which is a valid place to erase from in an empty
        // string.
        expected.erase(0, expected.find_first_not_of(" \t"));
        expected.erase(expected.find_last_not_of(" \t") + 1);
        // The length check keeps a lone quote, which is its own first and last character, from
        // passing as a pair.
        if (expected.size() >= 2 && (expected[0] == '"' || expected[0] == '\'') &&
            expected.back() == expected[0]) {
            expected = expected.substr(1, expected.size() - 2);
        }
        // An emptied value must read back as empty, not as the fallback. Values in the table must
        // stay below 1024 bytes, or this read would cut them.
        EXPECT_EQ(read_value(after, c.section, c.key, kFallback, 1024), expected);
        // The second write gets the value as first given, with its outer blanks and quotes, and
        // must still see that the text already holds it.
        EXPECT_EQ(visible(write_value(after, c.section, c.key, c.value)), visible(after));
    }
}

INSTANTIATE_TEST_SUITE_P(Profile, WriteTable, ::testing::ValuesIn(kWriteCases));

}  // namespace
}  // namespace zephalin::profile
