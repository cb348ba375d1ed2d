// One palette file for both products: the working palette the one writes at close, the other
// shows at start and writes back unchanged. The Windows product runs under Wine, on the same
// X server as the Linux one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"
#include "tests/e2e/palette_list.h"
#include "tests/e2e/swatch_looks.h"
#include "tests/support/text.h"

namespace zephalin::e2e {
namespace {

using testing::lines_of;

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

struct Product {
    const char* name;
    const char* program_variable;
    const char* launcher_variable;
};
constexpr Product kLinux{"Linux", "ZEPHALIN_E2E_LINUX_PROGRAM", "ZEPHALIN_E2E_LINUX_LAUNCHER"};
constexpr Product kWindows{"Windows", "ZEPHALIN_E2E_WINDOWS_PROGRAM", "ZEPHALIN_E2E_LAUNCHER"};

struct Direction {
    Product writer;
    Product reader;
};

void PrintTo(const Direction& direction, std::ostream* out) {
    *out << direction.writer.name << " to " << direction.reader.name;
}

class CrossProductTest : public ::testing::TestWithParam<Direction> {
  protected:
    void SetUp() override {
        temp = std::make_unique<TempDir>("zephalin-e2e");
        server = std::make_unique<XServer>(temp->path());
        desktop = &server->desktop();
    }

    void TearDown() override {
        fixtures.clear();
        if (HasFailure()) {
            temp->keep();
            try {
                desktop->screenshot().save_ppm(temp->file("failure.ppm"));
            } catch (const std::exception&) {
                // The screen at the end is a help, not a verdict.
            }
            for (const auto& program : programs) report_failure(*temp, program.get());
        }
        programs.clear();
        server.reset();
    }

    // Each run in a directory of its own, with its output and, under Wine, its prefix beside.
    Program& make_program(const Product& product, const std::string& role) {
        const fs::path logs = temp->file(role);
        programs.push_back(std::make_unique<Program>(
            logs / "program", logs,
            Launch::from_environment(product.program_variable, product.launcher_variable)));
        return *programs.back();
    }

    void launch(Program& program) {
        program.start(*server);
        ASSERT_TRUE(program.wait_for_window())
            << "no window titled \"" << Program::kTitle << "\" appeared; " << program.describe();
        ASSERT_TRUE(eventually([&] { return !program.screenshot().uniform(); }))
            << "the window was never painted; " << program.describe();
    }

    std::vector<std::string> palette_once_settled(const Program& program,
                                                  const std::vector<std::string>& expected) {
        std::vector<std::string> seen;
        eventually([&] {
            seen = palette_look(program.screenshot());
            return seen == expected;
        });
        return seen;
    }

    // Alt over each colour in turn, each landing in the next swatch before Alt goes up. The
    // colours stay until the program has ended: a tick that still sees Alt down after the
    // release must find the last colour, already in the palette, under the pointer.
    void collect_with_alt(Program& program, const std::vector<Rgb>& colors) {
        const Rect inner = program.inner_rect();
        std::vector<Point> centres;
        for (std::size_t i = 0; i < colors.size(); ++i) {
            const Rect area{inner.x + inner.width + 60 + 120 * static_cast<int>(i), inner.y + 100,
                            100, 100};
            fixtures.push_back(desktop->show_color_window(area, colors[i]));
            centres.push_back(area.center());
        }
        ASSERT_TRUE(desktop->activate(program.window()))
            << "the program's window never got the focus; " << program.describe();
        for (std::size_t i = 0; i < colors.size(); ++i) {
            desktop->move_pointer(centres[i]);
            desktop->press_key(kAltL);
            std::string seen;
            eventually([&] {
                seen = swatch_look(program.screenshot(), static_cast<int>(i));
                return seen == hex(colors[i]);
            });
            desktop->release_key(kAltL);
            ASSERT_EQ(seen, hex(colors[i])) << "swatch " << i << " after Alt over " << colors[i];
        }
    }

    void close_and_wait_for_exit(Program& program) {
        ASSERT_TRUE(program.close_via_wm()) << "the window does not take WM_DELETE_WINDOW";
        std::optional<ExitStatus> status = program.wait_for_exit();
        ASSERT_TRUE(status) << "still running after the close; " << program.describe();
        ASSERT_EQ(*status, ExitStatus::exited_with(0)) << program.describe();
    }

    std::unique_ptr<TempDir> temp;
    std::unique_ptr<XServer> server;
    Desktop* desktop = nullptr;
    std::vector<std::unique_ptr<Program>> programs;
    std::vector<std::unique_ptr<FixtureWindow>> fixtures;
};

TEST_P(CrossProductTest, WorkingPaletteWrittenByOneIsShownAndWrittenBackUnchangedByTheOther) {
    // Red and blue apart in each, so that a product reading the bytes in another order shows
    // other colours.
    const std::vector<Rgb> colors{{0x12, 0x80, 0xf0}, {0xf0, 0x40, 0x08}, {0x7f, 0xfe, 0x01}};
    std::vector<std::string> expected(kSlots, "x");
    for (std::size_t i = 0; i < colors.size(); ++i) expected[i] = hex(colors[i]);

    Program& writer = make_program(GetParam().writer, "writer");
    ASSERT_NO_FATAL_FAILURE(launch(writer));
    ASSERT_NO_FATAL_FAILURE(collect_with_alt(writer, colors));
    ASSERT_THAT(palette_once_settled(writer, expected), ElementsAreArray(expected));
    ASSERT_NO_FATAL_FAILURE(close_and_wait_for_exit(writer));
    fixtures.clear();
    const std::optional<std::string> written = writer.read_file("ColorPalette.ini");
    ASSERT_TRUE(written) << "no ColorPalette.ini in " << writer.dir().string();

    Program& reader = make_program(GetParam().reader, "reader");
    reader.write_file("ColorPalette.ini", *written);
    ASSERT_NO_FATAL_FAILURE(launch(reader));
    EXPECT_THAT(palette_once_settled(reader, expected), ElementsAreArray(expected))
        << "from ColorPalette.ini:\n"
        << *written;

    ASSERT_NO_FATAL_FAILURE(close_and_wait_for_exit(reader));
    const std::optional<std::string> written_back = reader.read_file("ColorPalette.ini");
    ASSERT_TRUE(written_back) << "no ColorPalette.ini in " << reader.dir().string();
    EXPECT_THAT(lines_of(*written_back), ElementsAreArray(lines_of(*written)));
}

class SameListTest : public CrossProductTest {};

TEST_F(SameListTest, TheSamePaletteFilesAreListedInTheSameOrderByBothProducts) {
    const PaletteFiles files(
        {"zebra", "\xC3\x89mile", "\xC3\xA9mile2", "apple", "Banana", "_tmp", "\u00DFeta", "ssa"});
    // Case-folded: "ß" is "ss"; accented letters stand beside their plain ones.
    const std::vector<std::string> listed{"_tmp",          "apple", "Banana",    "\xC3\x89mile",
                                          "\xC3\xA9mile2", "ssa",   "\u00DFeta", "zebra"};
    for (const Product& product : {kLinux, kWindows}) {
        Program& program = make_program(product, product.name);
        files.write_into(program);
        ASSERT_NO_FATAL_FAILURE(launch(program));
        EXPECT_THAT(files.step_through_list(program, *desktop, program.window()),
                    ElementsAreArray(listed))
            << product.name;
        ASSERT_NO_FATAL_FAILURE(close_and_wait_for_exit(program));
    }
}

std::string name_of(const ::testing::TestParamInfo<Direction>& direction) {
    return std::string(direction.param.writer.name) + "To" + direction.param.reader.name;
}

INSTANTIATE_TEST_SUITE_P(Products, CrossProductTest,
                         ::testing::Values(Direction{kLinux, kWindows},
                                           Direction{kWindows, kLinux}),
                         name_of);

}  // namespace
}  // namespace zephalin::e2e
