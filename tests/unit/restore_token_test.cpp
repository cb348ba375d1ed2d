/*
 * Writes a restore token to a file in a temporary directory, reads it back, and checks the file's
 * mode and what lies beside it. The other cases put something awkward at the path first: an older
 * file, a missing directory, a FIFO, a file of another user. In those a refused write returns
 * false and a refused read returns an empty string.
 */
#include "platform/wayland/restore_token.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/child.h"
#include "tests/support/fake_platform.h"

namespace zephalin::wayland {
namespace {

namespace fs = std::filesystem;

// The mask keeps the permission bits and drops the file type. If stat fails, the zeroed struct
// gives 0, which no test here expects.
mode_t mode_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

class RestoreToken : public ::testing::Test {
  protected:
    testing::TempDir dir;
    // Must stay below dir, which has to be constructed before it is used here.
    std::string path = dir.file(kRestoreTokenFile);
};

TEST_F(RestoreToken, IsReadBackAndOnlyTheUserMayReadIt) {
    // With no umask to help, 0600 has to come from the write itself. The old mask is put back
    // before the assertion, which would leave the test early.
    const mode_t umask_before = ::umask(0);
    const bool written = write_restore_token(path, "4a6e2e1c-0000-4000-8000-0123456789ab");
    ::umask(umask_before);
    ASSERT_TRUE(written);
    EXPECT_EQ(read_restore_token(path), "4a6e2e1c-0000-4000-8000-0123456789ab");
    EXPECT_EQ(mode_of(path), 0600);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1)
        << "no temporary file is left beside it";
}

TEST_F(RestoreToken, ReplacesAnOpenFileWhole) {
    // Longer than the new token, so that any leftover would show.
    dir.write(kRestoreTokenFile, "an older and much longer token than the new one\n");
    ::chmod(path.c_str(), 0644);
    ASSERT_TRUE(write_restore_token(path, "new"));
    EXPECT_EQ(dir.read(kRestoreTokenFile), "new\n");
    EXPECT_EQ(mode_of(path), 0600);
}

TEST_F(RestoreToken, AFailedWriteLeavesNothingAndMissingReadsEmpty) {
    const std::string nowhere = dir.file("missing") + "/" + kRestoreTokenFile;
    EXPECT_FALSE(write_restore_token(nowhere, "token"));
    EXPECT_FALSE(fs::exists(dir.file("missing")));
    EXPECT_EQ(read_restore_token(nowhere), "");

    dir.write(kRestoreTokenFile, "kept\r\n");
    EXPECT_EQ(read_restore_token(path), "kept");
}

TEST_F(RestoreToken, AFifoInItsPlaceIsNeitherWaitedOnNorReplaced) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    using testing::exit_status_in_a_child;
    // Opening a FIFO normally blocks until its other end is opened, so both calls run in a child.
    EXPECT_EQ(exit_status_in_a_child([&] { return read_restore_token(path).empty() ? 0 : 1; }), 0);
    EXPECT_EQ(exit_status_in_a_child([&] { return write_restore_token(path, "token") ? 1 : 0; }),
              0);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(path)));
}

TEST_F(RestoreToken, AnotherUsersFileIsNotRead) {
    dir.write(kRestoreTokenFile, "planted\n");
    if (::chown(path.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "only root can give a file away";
    // Root may read any file, so the empty result comes from the owner, not from a failed open.
    EXPECT_EQ(read_restore_token(path), "");
}

}  // namespace
}  // namespace zephalin::wayland
