// A name table with one huge line costs a start no more than its size does: the colour under
// the pointer shows within the patience of any other start, however long the line.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"

namespace zephalin::e2e {
namespace {

constexpr Rgb kColour{0x12, 0x34, 0x56};
constexpr std::size_t kLineBytes = 100u << 20;

class LongLineTest : public DesktopTest {};

TEST_F(LongLineTest, ANameOfAHundredMegabytesKeepsTheFirstColourInTime) {
    std::string table = "[ColorName]\r\n#123456=";
    table.append(kLineBytes, 'n');
    program->write_file("ColorName.ini", table);
    table = std::string();
    ASSERT_NO_FATAL_FAILURE(launch());
    // In a window of its own: the program's rows show nothing of it until a tick has read it.
    desktop->move_pointer(show_colors_beside({kColour}).front());
    const Point row = px(layout::Label_Color(0)).origin() + Point{2, 3};
    EXPECT_TRUE(eventually([&] { return program->screenshot().at(row) == kColour; }))
        << "the first row shows " << program->screenshot().at(row) << "; " << program->describe();
}

}  // namespace
}  // namespace zephalin::e2e
