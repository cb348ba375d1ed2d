// A Windows editor's "Unicode" saves UTF-16 with a byte-order mark: such a name table and
// palette read as their text says, and a write keeps the palette in its encoding.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"
#include "tests/e2e/palette_file.h"
#include "tests/support/case_name.h"
#include "tests/support/text.h"

namespace zephalin::e2e {
namespace {

using testing::lines_of;

constexpr Rgb kRed{255, 0, 0};
constexpr int kNameRow = 3;

struct EncodingCase {
    const char* name;
    bool little_endian;
};

void PrintTo(const EncodingCase& c, std::ostream* out) {
    *out << c.name;
}

std::string utf16(std::u16string_view text, bool little_endian) {
    std::u16string units = u"\uFEFF";
    units += text;
    std::string bytes;
    for (const char16_t unit : units) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xff);
        bytes += little_endian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

// The text of a UTF-16 file in the byte order given, when it has that mark and only ASCII
// after it (the palette's whole vocabulary).
std::optional<std::string> ascii_of_utf16(std::string_view bytes, bool little_endian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        const unsigned unit = little_endian ? (second << 8 | first) : (first << 8 | second);
        if (at == 0) {
            if (unit != 0xFEFF) return std::nullopt;
        } else if (unit > 0x7f) {
            return std::nullopt;
        } else {
            text += static_cast<char>(unit);
        }
    }
    return text;
}

// Smoothed text comes close to its colour only in its strokes; red paper is far from white.
bool has_white_text(const Image& shot, Rect area) {
    constexpr int kNearWhite = 215;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const Rgb seen = shot.at({x, y});
            if (seen.r >= kNearWhite && seen.g >= kNearWhite && seen.b >= kNearWhite) return true;
        }
    return false;
}

class EncodingTest : public DesktopTest, public ::testing::WithParamInterface<EncodingCase> {
  protected:
    void TearDown() override {
        surface.reset();  // while its display is still open
        DesktopTest::TearDown();
    }
    std::unique_ptr<FixtureWindow> surface;
};

TEST_P(EncodingTest, NameTableAndPaletteReadAndThePaletteStaysInItsEncoding) {
    const bool little_endian = GetParam().little_endian;
    // A name outside ASCII: read as bytes, its units would not make it.
    program->write_file("ColorName.ini",
                        utf16(u"[ColorName]\r\n#ff0000=\u6731\u8272 red\r\n", little_endian));
    // Only the first swatch on record: the close writes the other 31.
    program->write_file("ColorPalette.ini",
                        utf16(u"[ColorPalette]\r\nPalette0=255\r\n", little_endian));
    ASSERT_NO_FATAL_FAILURE(launch());

    EXPECT_TRUE(eventually([&] {
        return program->screenshot().at(px(layout::Label_Palette(0)).inset(2).origin()) == kRed;
    })) << "the first swatch is not red";

    const Rect inner = program->inner_rect();
    const Size screen = desktop->screen_size();
    const Rect spot{inner.x + inner.width + 60 + 160 <= screen.width ? inner.x + inner.width + 60
                                                                     : inner.x - 220,
                    inner.y, 160, 160};
    ASSERT_GE(spot.x, 0) << "no room beside the window for a red surface";
    surface = desktop->show_color_window(spot, kRed);
    desktop->move_pointer(spot.center());
    const Rect name_row = px(layout::Label_Color(kNameRow)).inset(2);
    const Point paper = px(layout::Label_Color(kNameRow)).origin() + Point{2, 3};
    ASSERT_TRUE(eventually([&] { return program->screenshot().at(paper) == kRed; }))
        << "the rows never showed the red under the pointer";
    // White text on red: the name is there.
    EXPECT_TRUE(eventually([&] { return has_white_text(program->screenshot(), name_row); }))
        << "the name row stays empty";

    ASSERT_TRUE(program->close_via_wm()) << program->describe();
    ASSERT_TRUE(program->wait_for_exit()) << "still running; " << program->describe();
    const std::optional<std::string> text =
        ascii_of_utf16(program->read_file("ColorPalette.ini").value_or(""), little_endian);
    ASSERT_TRUE(text) << "ColorPalette.ini is no longer UTF-16 " << GetParam().name;
    EXPECT_EQ(lines_of(*text), whole_palette());
}

INSTANTIATE_TEST_SUITE_P(Encodings, EncodingTest,
                         ::testing::Values(EncodingCase{"Utf16LittleEndian", true},
                                           EncodingCase{"Utf16BigEndian", false}),
                         testing::case_name<EncodingCase>);

}  // namespace
}  // namespace zephalin::e2e
