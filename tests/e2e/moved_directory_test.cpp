// A portable copy whose directory stops being writable moves to the user's directory with its
// palettes, and stays there when the directory can be written again: neither flip loses sight
// of a palette.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"
#include "tests/support/text.h"

namespace zephalin::e2e {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;

// Crimson and leaf tell the two copies of ColorPalette.ini apart: in the first test the program's
// directory holds crimson, and the user's directory is given leaf later.
constexpr Rgb kCrimson{200, 30, 40};
constexpr Rgb kLeaf{20, 170, 60};

// Red takes the low byte, green the next and blue the one above, so kCrimson gives 200 + 7680 +
// 2621440 = 2629320.
std::string color_value(Rgb color) {
    return std::to_string(color.r | color.g << 8 | color.b << 16);
}

// Only the first slot is on record. A write of the whole palette would add the other slots, so
// comparing a file with this text also shows that it was not rewritten.
std::string palette_text(Rgb first) {
    return "[ColorPalette]\r\nPalette0=" + color_value(first) + "\r\n";
}

// True only if the tool exits with 0 within kPatience; running out of time counts as a failure
// too.
bool run(const std::vector<std::string>& argv, const fs::path& log_dir) {
    ChildProcess tool(argv, Environment{}, log_dir / "tool.stdout", log_dir / "tool.stderr");
    const std::optional<ExitStatus> status = tool.wait_for_exit(kPatience);
    return status && *status == ExitStatus::exited_with(0);
}

class MovedDirectoryTest : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // The value is copied into a string at once, because the setenv below may invalidate the
        // pointer that getenv returned.
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        if (previous) previous_config_home_ = previous;
        setenv("XDG_CONFIG_HOME", (fs::path(temp->path()) / "config").c_str(), 1);
    }

    void TearDown() override {
        // The lock comes off first, while program and temp are still there for set_writable to
        // use; an immutable directory could not be deleted even by root.
        if (locked_) set_writable(true);
        if (previous_config_home_)
            setenv("XDG_CONFIG_HOME", previous_config_home_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        DesktopTest::TearDown();
    }

    // Root writes through mode bits, but not into an immutable directory.
    bool set_writable(bool writable) {
        // Both tools change the directory alone, not the files in it: entries can no longer be
        // created, renamed or removed, but each file keeps its own mode. The way back restores
        // only the owner's write bit, so 0775 becomes 0555 and then 0755.
        const fs::path dir = program->dir();
        const bool done =
            geteuid() == 0
                ? run({"chattr", writable ? "-i" : "+i", dir.string()}, fs::path(temp->path()))
                : run({"chmod", writable ? "u+w" : "a-w", dir.string()}, fs::path(temp->path()));
        // A tool that failed leaves locked_ as it was, so TearDown undoes only a lock that took
        // hold.
        if (done) locked_ = !writable;
        return done;
    }

    // The user's directory as the product under test finds it.
    fs::path user_directory() const {
        if (!program->is_wine()) return fs::path(temp->path()) / "config" / "zephalin";
        // Iterating throws if the users directory does not exist, so under Wine this must be
        // called once the prefix is set up; the tests call it after a launch.
        const fs::path users = fs::path(temp->path()) / "wine-prefix" / "drive_c" / "users";
        for (const fs::directory_entry& user : fs::directory_iterator(users))
            if (fs::exists(user.path() / "AppData" / "Roaming"))
                if (user.path().filename() != "Public")
                    return user.path() / "AppData" / "Roaming" / "Zephalin";
        return users / "(no user)" / "AppData" / "Roaming" / "Zephalin";
    }

    bool first_swatch_shows(Rgb color) {
        const Point at = px(layout::Label_Palette(0)).center();
        return eventually([&] { return program->screenshot().at(at) == color; });
    }

    // Waits for the process to end, so that the files and stderr read afterwards are final. The
    // exit status itself is not checked.
    void close() {
        ASSERT_TRUE(program->close_via_wm()) << program->describe();
        ASSERT_TRUE(program->wait_for_exit()) << program->describe();
    }

  private:
    // Empty means the variable was not set, which TearDown restores with unsetenv; a variable set
    // to an empty string is kept as such.
    std::optional<std::string> previous_config_home_;
    bool locked_ = false;
};

TEST_F(MovedDirectoryTest, PalettesStayInSightWhenTheDirectoryTurnsReadOnlyAndBack) {
    program->write_file("ColorPalette.ini", palette_text(kCrimson));
    program->write_file("ColorPalette_kept.ini", palette_text(kLeaf));
    // Locked before the launch, so that the start itself meets the read-only directory.
    if (!set_writable(false)) GTEST_SKIP() << "cannot make the program's directory read-only here";

    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_TRUE(first_swatch_shows(kCrimson)) << "the working palette was left behind";
    ASSERT_NO_FATAL_FAILURE(close());
    const fs::path user = user_directory();
    EXPECT_EQ(read_text_file(user / "ColorPalette_kept.ini"), palette_text(kLeaf));

    // Saved while the program's directory was read-only.
    std::ofstream(user / "ColorPalette.ini", std::ios::binary) << palette_text(kLeaf);
    // The program's directory never had a palette of this name, so finding it at the end shows
    // that the second run did not clear it away.
    std::ofstream(user / "ColorPalette_meanwhile.ini", std::ios::binary) << palette_text(kLeaf);
    ASSERT_TRUE(set_writable(true));

    // Both directories now hold a ColorPalette.ini, crimson in the program's and leaf in the
    // user's, so the first swatch tells which one this start read.
    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_TRUE(first_swatch_shows(kLeaf)) << "back in the program's directory, out of sight";
    ASSERT_NO_FATAL_FAILURE(close());
    EXPECT_TRUE(fs::exists(user / "ColorPalette_meanwhile.ini"));
    EXPECT_EQ(program->read_file("ColorPalette.ini"), palette_text(kCrimson))
        << "the program's directory was written after the move";
}

// The directory turns read-only while the program runs: the changes made after that go where a
// start would now put the files, within the second, and the next start shows them.
TEST_F(MovedDirectoryTest, ChangesAfterTheDirectoryTurnsReadOnlyMidRunMoveWithTheFiles) {
    program->write_file("ColorPalette.ini", palette_text(kCrimson));
    ASSERT_NO_FATAL_FAILURE(launch());
    // Waits until the start has read the file, so that the lock below falls in the middle of the
    // run.
    ASSERT_TRUE(first_swatch_shows(kCrimson));
    if (!set_writable(false)) GTEST_SKIP() << "cannot make the program's directory read-only here";

    ASSERT_NO_FATAL_FAILURE(add_with_alt(kLeaf, 1));

    const fs::path user = user_directory();
    // For kLeaf this is "Palette1=3975700" and a line end; the line end keeps a longer number with
    // the same first digits from matching.
    const std::string leaf = "Palette1=" + color_value(kLeaf) + "\r\n";
    EXPECT_TRUE(eventually([&] {
        return read_text_file(user / "ColorPalette.ini").find(leaf) != std::string::npos;
    })) << "the change never reached "
        << user;
    EXPECT_NE(program->stderr_text().find("can no longer be written"), std::string::npos)
        << program->describe();
    ASSERT_NO_FATAL_FAILURE(close());
    // Still the one-slot text written at the top: neither the change nor the close touched the old
    // file.
    EXPECT_EQ(program->read_file("ColorPalette.ini"), palette_text(kCrimson));

    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_TRUE(first_swatch_shows(kCrimson));
    EXPECT_TRUE(eventually([&] {
        return program->screenshot().at(px(layout::Label_Palette(1)).center()) == kLeaf;
    })) << "the next start lost the change";
}

// With no directory left to move to, the program says that the changes are not written, and
// again when it ends with them unwritten.
TEST_F(MovedDirectoryTest, WithNowhereToMoveTheUnwrittenChangesAreSaid) {
    if (program->is_wine()) GTEST_SKIP() << "Wine's user directory is the prefix's own";
    // Puts the user's directory inside the program's, so that one lock closes both. It must
    // precede the launch, as a running program does not see a change to this process's
    // environment.
    setenv("XDG_CONFIG_HOME", (program->dir() / "config").c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(launch());
    if (!set_writable(false)) GTEST_SKIP() << "cannot make the program's directory read-only here";

    ASSERT_NO_FATAL_FAILURE(add_with_alt(kLeaf, 0));

    EXPECT_TRUE(eventually([&] {
        return program->stderr_text().find("cannot write the swatches") != std::string::npos;
    })) << program->describe();
    // The second message belongs to the program's end, so stderr is searched for it only after the
    // exit.
    ASSERT_NO_FATAL_FAILURE(close());
    EXPECT_NE(program->stderr_text().find("their last changes are lost"), std::string::npos)
        << program->describe();
}

}  // namespace
}  // namespace zephalin::e2e
