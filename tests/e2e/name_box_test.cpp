// Enter in the palette name field saves, as a click on Save does.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"
#include "tests/e2e/palette_list.h"
#include "tests/e2e/swatch_looks.h"

namespace zephalin::e2e {
namespace {

constexpr unsigned long kReturn = 0xff0d;
constexpr unsigned long kDown = 0xff54;
// Red is the low byte: 0x20 red, 0x80 green, 0xA0 blue, written to the file as 10518560.
constexpr std::int32_t kTeal = 0x00A08020;

class NameBoxTest : public DesktopTest {
  protected:
    // Returns the last look seen even when the wait runs out, so that the caller's comparison
    // fails with what the swatch really showed.
    std::string first_swatch_once(const std::string& expected) const {
        std::string seen;
        eventually([&] {
            seen = swatch_look(program->screenshot(), 0);
            return seen == expected;
        });
        return seen;
    }
    void press(unsigned long key) const {
        desktop->press_key(key);
        desktop->release_key(key);
    }
};

TEST_F(NameBoxTest, EnterSavesUnderTheTypedNameEmptiesThePaletteAndListsTheName) {
    program->write_file("ColorPalette.ini",
                        "[ColorPalette]\r\nPalette0=" + std::to_string(kTeal) + "\r\n");
    ASSERT_NO_FATAL_FAILURE(launch());
    const std::string teal = hex(Rgb::from_color_value(kTeal));
    ASSERT_EQ(first_swatch_once(teal), teal);

    const Rect field = px(layout::Combo_Pallette);
    // Returns only once the button is up, so the typing below does not overtake the click that
    // puts the focus in the field.
    click_and_release(*program, *desktop, {field.x + 10, field.y + field.height / 2});
    ASSERT_TRUE(desktop->activate(window)) << "the program's window never got the focus";
    type_text(*desktop, "mine");
    press(kReturn);

    // The swatches empty only after the file is written, so the read below needs no polling.
    EXPECT_EQ(first_swatch_once(kEmpty), kEmpty) << "Enter left the working palette";
    const std::optional<std::string> saved = program->read_file("ColorPalette_mine.ini");
    ASSERT_TRUE(saved) << "Enter wrote no ColorPalette_mine.ini";
    EXPECT_NE(saved->find("Palette0=" + std::to_string(kTeal) + "\r\n"), std::string::npos)
        << *saved;
    // The list holds the saved name: Down loads it.
    press(kDown);
    // The swatch was empty just before, so teal can come back only by loading the saved palette,
    // the only one in the directory.
    EXPECT_EQ(first_swatch_once(teal), teal) << "Down after the Enter";
}

}  // namespace
}  // namespace zephalin::e2e
