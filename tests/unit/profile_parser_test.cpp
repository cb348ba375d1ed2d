// Reading a file costs time in proportion to its size, whatever the length of its lines: each
// byte is searched for a line end once, counted by the parser itself.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/profile/parser.h"
#include "tests/support/case_name.h"

namespace zephalin::profile {
namespace {

constexpr std::size_t kPiece = 65536;  // what the file layer reads at a time
constexpr std::size_t kMiB = 1 << 20;

struct LongLine {
    const char* name;
    std::string head;  // before the long run of bytes, which holds no line end
    std::size_t length;
    std::string tail;
};

void PrintTo(const LongLine& c, std::ostream* out) {
    *out << c.name;
}

class ParseCost : public ::testing::TestWithParam<LongLine> {};

TEST_P(ParseCost, EachByteIsSearchedOnce) {
    const LongLine& c = GetParam();
    std::string text = c.head;
    text.append(c.length, 'a');
    text += c.tail;
    Parser parser(false);
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
        parser.add(std::string_view(text).substr(at, kPiece));
    }
    // A CR held back at the end of one piece is looked at again with the next.
    const std::size_t pieces = text.size() / kPiece + 1;
    EXPECT_LE(parser.examined(), text.size() + pieces) << text.size() << " bytes";
    const Table table = parser.finish();
    EXPECT_EQ(table.find("ColorName", "#123456").value_or("").size(), c.length);
    EXPECT_EQ(table.find("ColorName", "#abcdef").value_or("none"), "after");
}

const LongLine kLongLines[] = {
    {"OneMiB", "[ColorName]\r\n#123456=", 1 * kMiB, "\r\n#abcdef=after\r\n"},
    {"FourMiB", "[ColorName]\r\n#123456=", 4 * kMiB, "\n#abcdef=after"},
    {"SixteenMiB", "[ColorName]\r\n#123456=", 16 * kMiB, "\r#abcdef=after\r"},
    {"SixteenMiBAfterShortLines",
     "[ColorName]\r\n" + std::string(20000, '\n') + "#123456=", 16 * kMiB, "\r\n#abcdef=after"},
};

INSTANTIATE_TEST_SUITE_P(Profile, ParseCost, ::testing::ValuesIn(kLongLines),
                         testing::case_name<LongLine>);

}  // namespace
}  // namespace zephalin::profile
