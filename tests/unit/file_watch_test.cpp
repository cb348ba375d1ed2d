/*
 * Checks that the version number of a file holds still while the file does, and moves once the
 * file is written, created or replaced behind a link. A test asks for a version first, changes the
 * file, and then polls until the answer differs from that baseline. Paths outside the watch follow
 * the opposite rule: two questions in a row must give different numbers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/file_watch.h"
#include "tests/support/fake_platform.h"

namespace zephalin {
namespace {

class FileWatchTest : public ::testing::Test {
  protected:
    testing::TempDir dir;
    platform::FileWatch watch;

    // The system reports a change a moment after it is made.
    bool version_moves_from(std::uint64_t before, const std::string& path) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The question comes before the clock is looked at, so it is asked at least once. A change
        // returns at once; only a failing run lasts the full five seconds.
        do {
            if (watch.version(path) != before) return true;
            std::this_thread::yield();
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
};

TEST_F(FileWatchTest, StaysWhileTheFileIsUntouchedAndMovesWhenItChanges) {
    const std::string path = dir.file("ColorName.ini");
    dir.write("ColorName.ini", "[ColorName]\n");
    const std::uint64_t first = watch.version(path);
    EXPECT_EQ(watch.version(path), first);
    EXPECT_EQ(watch.version(path), first);
    dir.write("ColorName.ini", "[ColorName]\n#ff0000=red\n");
    EXPECT_TRUE(version_moves_from(first, path));
}

TEST_F(FileWatchTest, SeesTheFileAppearWhereThereWasNone) {
    const std::string path = dir.file("ColorName.ini");
    const std::uint64_t first = watch.version(path);
    // A missing file must hold a steady version too, or the move below would prove nothing about
    // the file appearing.
    EXPECT_EQ(watch.version(path), first);
    dir.write("ColorName.ini", "[ColorName]\n");
    EXPECT_TRUE(version_moves_from(first, path));
}

#ifndef _WIN32
// An editor saves by writing a new file and renaming it over the old one; here the old one is
// the target of a link, in a directory that is not watched.
TEST_F(FileWatchTest, SeesEverySaveOfTheFileALinkLeadsTo) {
    namespace fs = std::filesystem;
    fs::create_directory(dir.file("elsewhere"));
    dir.write("elsewhere/names.ini", "[ColorName]\n");
    const std::string path = dir.file("ColorName.ini");
    fs::create_symlink("elsewhere/names.ini", path);
    std::uint64_t seen = watch.version(path);
    for (int save = 1; save <= 3; ++save) {
        SCOPED_TRACE(save);
        dir.write("elsewhere/saving.ini", "[ColorName]\n#ff0000=red " + std::to_string(save));
        fs::rename(dir.file("elsewhere/saving.ini"), dir.file("elsewhere/names.ini"));
        ASSERT_TRUE(version_moves_from(seen, path));
        // The new baseline makes each save count: a watch that noticed only the first rename would
        // fail at save 2.
        seen = watch.version(path);
    }
}
#endif

TEST_F(FileWatchTest, AnswersAnewEachTimeWhatItDoesNotWatch) {
    const struct {
        const char* what;
        std::string first;
        std::string asked;
    } cases[] = {
        {"a directory that is not there", dir.file("gone") + "/ColorName.ini",
         dir.file("gone") + "/ColorName.ini"},
        {"another file than the first", dir.file("ColorName.ini"), dir.file("Other.ini")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::FileWatch local;
        // Asked first so that, in the second case, the watch has already begun with ColorName.ini
        // when Other.ini comes up.
        local.version(c.first);
        const std::uint64_t once = local.version(c.asked);
        EXPECT_NE(local.version(c.asked), once);
    }
}

}  // namespace
}  // namespace zephalin
