// Profile files in UTF-8 (with or without a byte-order mark) and in UTF-16 of either byte order
// with one: read alike, and a write keeps the file's encoding and every byte it does not change.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/profile/profile_engine.h"
#include "tests/support/fake_platform.h"

namespace zephalin::profile {
namespace {

using testing::TempDir;

// Checks that a profile file's encoding matters neither to a reader nor to a writer. Helpers turn
// char16_t text into file bytes, a table pairs the bytes before a write with those wanted after
// it, and one parameterized test takes each pair through read, write and read again, ending with a
// second engine that has nothing cached. A last test offers a UTF-16 file a value it cannot hold.
// The fallback is text that no case stores, so a failed lookup cannot pass for a hit.
constexpr std::string_view kFallback = "未設定";

// Puts U+FEFF first in the chosen byte order, then splits each unit in two: '[' (0x005B) becomes
// 5B 00 in little-endian and 00 5B in big-endian. Units are not checked, so a surrogate without
// its pair reaches the file as it stands.
std::string utf16(std::u16string_view text, bool little_endian) {
    std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : text) {
        const auto high = static_cast<char>(unit >> 8);
        const auto low = static_cast<char>(unit & 0xFF);
        bytes += little_endian ? low : high;
        bytes += little_endian ? high : low;
    }
    return bytes;
}

std::string le(std::u16string_view text) {
    return utf16(text, true);
}

std::string be(std::u16string_view text) {
    return utf16(text, false);
}

struct EncodingCase {
    const char* what;
    std::string before;
    std::string after;  // once #FF0000 is written as "red" and #00FF00 added as "緑"
};

std::ostream& operator<<(std::ostream& os, const EncodingCase& c) {
    return os << c.what;
}

const EncodingCase kEncodingCases[] = {
    {"UTF-8", "[ColorName]\r\n#FF0000=赤 🎨\r\n", "[ColorName]\r\n#FF0000=red\r\n#00FF00=緑\r\n"},
    {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[ColorName]\r\n#FF0000=赤 🎨\r\n",
     "\xEF\xBB\xBF[ColorName]\r\n#FF0000=red\r\n#00FF00=緑\r\n"},
    {"UTF-16 LE", le(u"[ColorName]\r\n#FF0000=赤 🎨\r\n"),
     le(u"[ColorName]\r\n#FF0000=red\r\n#00FF00=緑\r\n")},
    {"UTF-16 BE", be(u"[ColorName]\r\n#FF0000=赤 🎨\r\n"),
     be(u"[ColorName]\r\n#FF0000=red\r\n#00FF00=緑\r\n")},
    {"UTF-16 LE with LF line ends", le(u"[ColorName]\n#FF0000=赤 🎨\n"),
     le(u"[ColorName]\n#FF0000=red\n#00FF00=緑\n")},
    {"UTF-16 BE, a unit without its pair and an odd last byte kept",
     be(u"; \xD800 \xDC00\xD800\r\n[ColorName]\r\n#FF0000=赤 🎨\r\n") + "\x01",
     be(u"; \xD800 \xDC00\xD800\r\n[ColorName]\r\n#FF0000=red\r\n#00FF00=緑\r\n") + "\x01"},
    {"UTF-16 LE, characters beyond the BMP kept in the lines not written",
     le(u"; 🎨 𝄞\r\n[ColorName]\r\n#FF0000=赤 🎨\r\n"),
     le(u"; 🎨 𝄞\r\n[ColorName]\r\n#FF0000=red\r\n#00FF00=緑\r\n")},
    {"UTF-16 BE, the last character of the BMP, the first beyond it and the last of all kept",
     be(u"; \uFFFF \U00010000 \U0010FFFF\r\n[ColorName]\r\n#FF0000=赤 🎨\r\n"),
     be(u"; \uFFFF \U00010000 \U0010FFFF\r\n[ColorName]\r\n#FF0000=red\r\n#00FF00=緑\r\n")},
};

class EncodingTable : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTable, ReadsAndKeepsTheEncoding) {
    const EncodingCase& c = GetParam();
    const TempDir dir;
    dir.write("ColorName.ini", c.before);
    const std::string path = dir.file("ColorName.ini");
    Engine engine;
    EXPECT_EQ(engine.read(path, "colorname", "#ff0000", kFallback, 1024), "赤 🎨");
    // The size counts UTF-8 bytes plus one for a terminator, whatever the file's encoding: 4
    // leaves three, just enough for 赤.
    EXPECT_EQ(engine.read(path, "ColorName", "#ff0000", kFallback, 4), "赤");

    // One entry replaces a value and the other adds a key, so a single write covers both kinds of
    // edit.
    const Entry entries[] = {{"ColorName", "#FF0000", "red"}, {"ColorName", "#00FF00", "緑"}};
    ASSERT_TRUE(engine.write(path, entries));
    EXPECT_EQ(dir.read("ColorName.ini"), c.after);
    EXPECT_EQ(engine.read(path, "ColorName", "#00ff00", kFallback, 1024), "緑");
    Engine fresh;
    EXPECT_EQ(fresh.read(path, "ColorName", "#FF0000", kFallback, 1024), "red");
    EXPECT_EQ(fresh.read(path, "ColorName", "#00FF00", kFallback, 1024), "緑");
}

INSTANTIATE_TEST_SUITE_P(Profile, EncodingTable, ::testing::ValuesIn(kEncodingCases));

TEST(Encoding, WhatUtf16CannotHoldIsNotWrittenIntoIt) {
    const TempDir dir;
    const std::string before = le(u"[s]\r\nk=1\r\n");
    dir.write("p.ini", before);
    Engine engine;
    // Neither 0xFF nor 0xFE occurs in valid UTF-8, so this value has no UTF-16 form to store.
    EXPECT_FALSE(engine.write(dir.file("p.ini"), "s", "k", "\xFF\xFE"));
    EXPECT_EQ(dir.read("p.ini"), before);
    EXPECT_EQ(engine.read(dir.file("p.ini"), "s", "k", kFallback, 1024), "1");
}

}  // namespace
}  // namespace zephalin::profile
