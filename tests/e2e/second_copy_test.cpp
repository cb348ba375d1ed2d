// One running copy per data directory: a second start brings the running copy's window to the
// front and ends, and a copy that was killed keeps no later one out.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"

namespace zephalin::e2e {
namespace {

constexpr Rgb kLeaf{20, 170, 60};

std::vector<Window> program_windows(Desktop& desktop) {
    std::vector<Window> found;
    for (Window client : desktop.client_list())
        if (desktop.title(client) == Program::kTitle && desktop.viewable(client))
            found.push_back(client);
    return found;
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
