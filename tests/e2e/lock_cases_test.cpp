// Whatever stands at Zephalin.lock, and however the system's locks fail, two copies never run on
// one data directory without a word: the second brings the first forward, or says why it
// cannot, and the first one's swatches reach the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/support/text.h"

namespace zephalin::e2e {
namespace {

namespace fs = std::filesystem;

constexpr Rgb kLeaf{20, 170, 60};
constexpr std::string_view kNoticeTitle = "Zephalin";

enum class Second { BringsTheFirstForward, SaysItCannot };

struct LockCase {
    const char* name;
    // Puts something at the lock file's path; false when this machine cannot (the reason in why).
    std::function<bool(const fs::path& lock, const fs::path& scratch, std::string& why)> plant;
    bool without_locks;  // flock fails with ENOLCK, as on a network file system
    bool on_windows;     // a case that Windows has too
    Second second;
};

void PrintTo(const LockCase& c, std::ostream* out) {
    *out << c.name;
}

bool run(const std::vector<std::string>& argv, const fs::path& log_dir) {
    ChildProcess tool(argv, Environment{}, log_dir / "tool.stdout", log_dir / "tool.stderr");
    const std::optional<ExitStatus> status = tool.wait_for_exit(kPatience);
    return status && *status == ExitStatus::exited_with(0);
}

std::vector<Window> windows_titled(Desktop& desktop, std::string_view title) {
    std::vector<Window> found;
    for (Window client : desktop.client_list())
        if (desktop.title(client) == title && desktop.viewable(client)) found.push_back(client);
    return found;
}

std::string color_value(Rgb color) {
    return std::to_string(color.r | color.g << 8 | color.b << 16);
}

class LockCaseTest : public DesktopTest, public ::testing::WithParamInterface<LockCase> {
  protected:
    void TearDown() override {
        if (immutable_) run({"chattr", "-i", immutable_->string()}, fs::path(temp->path()));
        DesktopTest::TearDown();
    }

    // Preloads the failing lock calls into every start to come.
    void without_locks(bool name_too) {
        program->set_environment("LD_PRELOAD=" ZEPHALIN_E2E_LOCK_FAULTS);
        // The sanitizers' runtime must come first, and a preloaded library comes before it.
        const char* asan = std::getenv("ASAN_OPTIONS");
        program->set_environment(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                 ":verify_asan_link_order=0");
        if (name_too) program->set_environment("ZEPHALIN_E2E_NO_LOCK_NAME=1");
    }

    // The notice of a copy that does not run: a window of its own, closed here as a user would,
    // and a line on stderr; then it ends with status 1.
    template <class Copy>
    void expect_notice(Copy& copy, const std::string& tag) {
        std::vector<Window> notices;
        EXPECT_TRUE(
            eventually([&] { return !(notices = windows_titled(*desktop, kNoticeTitle)).empty(); },
                       kStartPatience))
            << tag << " showed no notice";
        for (Window notice : notices) desktop->send_delete_window(notice);
        EXPECT_EQ(copy.wait_for_exit(kPatience), ExitStatus::exited_with(1))
            << tag << " still runs after its notice, or ended otherwise";
        const std::string said = testing::read_text_file(temp->file(tag + ".stderr"));
        EXPECT_NE(said.find("zephalin: "), std::string::npos) << tag << " said nothing on stderr";
    }

    std::optional<fs::path> immutable_;
};

TEST_P(LockCaseTest, NeverTwoSilentCopies) {
    const LockCase& c = GetParam();
    if (program->is_wine() && !c.on_windows) GTEST_SKIP() << "a case of POSIX file systems";
    std::string why;
    if (c.plant && !c.plant(program->dir() / "Zephalin.lock", temp->path(), why))
        GTEST_SKIP() << why;
    if (c.name == std::string_view("Immutable")) immutable_ = program->dir() / "Zephalin.lock";
    if (c.without_locks) without_locks(false);

    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(add_with_alt(kLeaf, 0));
    std::unique_ptr<ChildProcess> second = program->start_another_copy("second");
    if (c.second == Second::SaysItCannot) {
        ASSERT_NO_FATAL_FAILURE(expect_notice(*second, "second"));
    } else {
        const std::optional<ExitStatus> status = second->wait_for_exit(kStartPatience);
        ASSERT_TRUE(status) << "the second copy is still running; " << program->describe();
        EXPECT_EQ(*status, ExitStatus::exited_with(0));
    }
    EXPECT_EQ(windows_titled(*desktop, Program::kTitle), std::vector<Window>{window})
        << "two copies run";

    ASSERT_TRUE(program->close_via_wm()) << program->describe();
    ASSERT_TRUE(program->wait_for_exit()) << program->describe();
    EXPECT_NE(program->read_file("ColorPalette.ini")
                  .value_or("")
                  .find("Palette0=" + color_value(kLeaf) + "\r\n"),
              std::string::npos)
        << "the first copy's swatch was lost";
}

bool make_directory(const fs::path& lock, const fs::path&, std::string&) {
    return fs::create_directory(lock);
}

bool make_file(const fs::path& lock) {
    std::ofstream(lock, std::ios::binary) << "";
    return fs::is_regular_file(lock);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LockCaseTest,
    ::testing::Values(
        LockCase{"EmptyDirectory", make_directory, false, true, Second::BringsTheFirstForward},
        LockCase{"DirectoryWithAFile",
                 [](const fs::path& lock, const fs::path& scratch, std::string& why) {
                     return make_directory(lock, scratch, why) && make_file(lock / "inside");
                 },
                 false, true, Second::SaysItCannot},
        LockCase{"Fifo",
                 [](const fs::path& lock, const fs::path&, std::string&) {
                     return mkfifo(lock.c_str(), 0600) == 0;
                 },
                 false, false, Second::BringsTheFirstForward},
        LockCase{"Link",
                 [](const fs::path& lock, const fs::path& scratch, std::string&) {
                     return make_file(scratch / "target") &&
                            symlink((scratch / "target").c_str(), lock.c_str()) == 0;
                 },
                 false, false, Second::BringsTheFirstForward},
        LockCase{"DanglingLink",
                 [](const fs::path& lock, const fs::path& scratch, std::string&) {
                     return symlink((scratch / "nothing").c_str(), lock.c_str()) == 0;
                 },
                 false, false, Second::BringsTheFirstForward},
        LockCase{"ReadOnly",
                 [](const fs::path& lock, const fs::path&, std::string&) {
                     return make_file(lock) && chmod(lock.c_str(), 0444) == 0;
                 },
                 false, false, Second::BringsTheFirstForward},
        // Not even root may open it for writing or replace it: the first copy cannot name its
        // window, and the second waits for it in vain.
        LockCase{"Immutable",
                 [](const fs::path& lock, const fs::path& scratch, std::string& why) {
                     why = "chattr +i needs root and a file system that has the flag";
                     return make_file(lock) && run({"chattr", "+i", lock.string()}, scratch);
                 },
                 false, false, Second::SaysItCannot},
        LockCase{"NoFileLocks", nullptr, true, false, Second::BringsTheFirstForward}),
    [](const ::testing::TestParamInfo<LockCase>& param) { return std::string(param.param.name); });

// Neither the file nor a name of the system's can be locked: a copy cannot know that it runs
// alone, and says so rather than run.
TEST_F(LockCaseTest, WithNoLockAtAllACopySaysSoAndDoesNotRun) {
    if (program->is_wine()) GTEST_SKIP() << "a case of POSIX file systems";
    without_locks(true);

    program->start(*server);

    ASSERT_NO_FATAL_FAILURE(expect_notice(*program, "program"));
    EXPECT_TRUE(windows_titled(*desktop, Program::kTitle).empty());
}

}  // namespace
}  // namespace zephalin::e2e
