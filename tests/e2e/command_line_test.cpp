// The command line as a user meets it: --help and --version answer without any display and
// open no window; -display puts the window on another display, and the colours are read there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"

namespace zephalin::e2e {
namespace {

// One command line option and the text its standard output must begin with. Only the beginning is
// compared, so the help text may grow without touching this test.
struct Answer {
    const char* option;
    const char* starts;
};

void PrintTo(const Answer& answer, std::ostream* out) {
    *out << answer.option;
}

// Takes off the two leading dashes, since GoogleTest allows no dashes in a test name: "--version"
// becomes "version". Every option listed must therefore be at least two characters long.
std::string option_name(const ::testing::TestParamInfo<Answer>& answer_info) {
    return std::string(answer_info.param.option).substr(2);
}

class CommandLineTest : public ::testing::TestWithParam<Answer> {
  protected:
    // Runs while the temp member still exists, so a failed run can still ask for its directory to
    // be kept.
    void TearDown() override {
        if (HasFailure()) temp.keep();
    }
    TempDir temp{"zephalin-e2e"};
};

TEST_P(CommandLineTest, AnswersWithoutADisplay) {
    Program program(temp.file("program"), temp.path());
    program.set_arguments({GetParam().option});
    program.start("");
    const std::optional<ExitStatus> status = program.wait_for_exit();
    ASSERT_TRUE(status) << "still running; " << program.describe();
    std::string out = program.stdout_text();
    // Where lines end in "\r\n", dropping the "\r" lets the same expected text match on both
    // platforms.
    std::erase(out, '\r');
    EXPECT_EQ(*status, ExitStatus::exited_with(0)) << program.describe();
    EXPECT_TRUE(out.starts_with(GetParam().starts)) << program.describe();
    EXPECT_TRUE(out.ends_with("\n")) << program.describe();
    EXPECT_FALSE(program.read_file("ColorPalette.ini")) << "it ran instead of answering";
}

INSTANTIATE_TEST_SUITE_P(Options, CommandLineTest,
                         ::testing::Values(Answer{"--version", "Zephalin 1.0.0\n"},
                                           Answer{"--help", "Usage: "}),
                         option_name);

// The two colours lie far apart in every channel, so the tolerance in could_show cannot take one
// for the other: on a 5-bit red channel, 200 is level 24 and 20 is level 2.
constexpr Rgb kOnTheWindowsDisplay{200, 40, 90};
constexpr Rgb kOnTheOtherDisplay{20, 160, 220};

using DisplayOptionTest = DesktopTest;

TEST_F(DisplayOptionTest, ReadsTheDisplayTheWindowIsOn) {
    if (program->is_wine()) GTEST_SKIP() << "-display is an option of the X11 product";
    // $DISPLAY names a second server, wholly of the other colour, wherever its pointer is.
    std::filesystem::create_directories(temp->file("other"));
    // Declared before the window that covers it, so at the end of the test the window goes first,
    // while its server still exists.
    XServer other(temp->file("other"));
    const Size whole = other.desktop().screen_size();
    const auto covered = other.desktop().show_color_window(Rect{0, 0, whole.width, whole.height},
                                                           kOnTheOtherDisplay);
    program->set_environment("DISPLAY=" + other.display_name());
    program->set_arguments({"-display", server->display_name()});
    ASSERT_NO_FATAL_FAILURE(launch());

    desktop->move_pointer(show_colors_beside({kOnTheWindowsDisplay}).front());
    const Point row = px(layout::Label_Color(0)).origin() + Point{2, 3};
    EXPECT_TRUE(eventually([&] {
        return desktop->could_show(program->screenshot().at(row), kOnTheWindowsDisplay);
    })) << "the first row shows "
        << program->screenshot().at(row) << "; " << program->describe();
}

}  // namespace
}  // namespace zephalin::e2e
