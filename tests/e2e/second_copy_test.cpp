// One running copy per data directory: a second start brings the running copy's window to the
// front and ends, and a copy that was killed keeps no later one out.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/support/text.h"

namespace zephalin::e2e {
namespace {

constexpr Rgb kLeaf{20, 170, 60};

std::vector<Window> windows_titled(Desktop& desktop, std::string_view title) {
    std::vector<Window> found;
    for (Window client : desktop.client_list())
        if (desktop.title(client) == title && desktop.viewable(client)) found.push_back(client);
    return found;
}

std::vector<Window> program_windows(Desktop& desktop) {
    return windows_titled(desktop, Program::kTitle);
}

class SecondCopyTest : public DesktopTest {
  protected:
    void TearDown() override {
        other_.reset();
        DesktopTest::TearDown();
    }
    std::unique_ptr<FixtureWindow> other_;
};

TEST_F(SecondCopyTest, BringsTheRunningCopyToTheFrontAndEnds) {
    ASSERT_NO_FATAL_FAILURE(launch());
    other_ = desktop->show_color_window({600, 300, 200, 200}, kLeaf, WindowKind::managed);
    ASSERT_TRUE(desktop->activate(other_->window())) << "the other window never got the focus";

    std::unique_ptr<ChildProcess> second = program->start_another_copy("second");
    const std::optional<ExitStatus> status = second->wait_for_exit(kStartPatience);

    ASSERT_TRUE(status) << "the second copy is still running; " << program->describe();
    EXPECT_EQ(*status, ExitStatus::exited_with(0));
    // Wine takes the window to the foreground among its own but tells the window manager
    // nothing, so only the X11 product can show it here.
    if (!program->is_wine()) {
        EXPECT_TRUE(eventually([&] { return desktop->active_window() == window; }))
            << "the running copy's window is not the active one";
    }
    EXPECT_EQ(program_windows(*desktop), std::vector<Window>{window});
    EXPECT_TRUE(program->running()) << program->describe();
}

// The first copy's window cannot come to the user at another display: the second copy tells that
// user where it runs, there.
TEST_F(SecondCopyTest, FromAnotherDisplaySaysThereWhereTheFirstRuns) {
    if (program->is_wine())
        GTEST_SKIP() << "Wine shows the windows of a prefix on the display it was first used on";
    ASSERT_NO_FATAL_FAILURE(launch());
    const std::filesystem::path elsewhere = temp->file("other-display");
    std::filesystem::create_directory(elsewhere);
    XServer other(elsewhere);

    std::unique_ptr<ChildProcess> second =
        program->start_another_copy("second", other.display_name());
    std::vector<Window> notices;
    ASSERT_TRUE(
        eventually([&] { return !(notices = windows_titled(other.desktop(), "Zephalin")).empty(); },
                   kStartPatience))
        << "no notice on the second display; " << program->describe();
    for (Window notice : notices) other.desktop().send_delete_window(notice);

    EXPECT_EQ(second->wait_for_exit(kPatience), ExitStatus::exited_with(0));
    const std::string said = testing::read_text_file(temp->file("second.stderr"));
    EXPECT_NE(said.find("already runs"), std::string::npos) << said;
    EXPECT_NE(said.find(server->display_name()), std::string::npos)
        << "the first copy's display is not named: " << said;
    EXPECT_TRUE(program_windows(other.desktop()).empty());
    EXPECT_TRUE(program->running()) << program->describe();
}

TEST_F(SecondCopyTest, AKilledCopyLeavesNothingThatKeepsTheNextOut) {
    ASSERT_NO_FATAL_FAILURE(launch());
    program->signal(SIGKILL);
    ASSERT_TRUE(program->wait_for_exit()) << program->describe();
    ASSERT_TRUE(eventually([&] { return program_windows(*desktop).empty(); }));

    program->start(*server);

    EXPECT_TRUE(eventually([&] { return program_windows(*desktop).size() == 1; }, kStartPatience))
        << program->describe();
    EXPECT_TRUE(program->running()) << program->describe();
}

}  // namespace
}  // namespace zephalin::e2e
