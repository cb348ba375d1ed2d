// What stands at the lock file's name must never let a second copy run: whatever it is, the
// first copy holds the directory, a second finds it taken, and where the first could put it out
// of the way the second reaches the first's window. Nothing is followed to another file.
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/instance_lock.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace zephalin::platform {
namespace {

struct Planted {
    const char* what;
    // Puts something at the lock file's name; elsewhere is a directory of the test's own.
    std::function<void(const std::string& lock, const std::string& elsewhere)> plant;
    // Whether the first copy can make a lock file there to name its window in.
    bool replaced;
};

void PrintTo(const Planted& c, std::ostream* out) {
    *out << c.what;
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool is_regular_file(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Locked by nobody: a lock file opened through a link would have locked it.
bool unlocked(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    return free;
}

class PlantedLockFile : public ::testing::TestWithParam<Planted> {
  protected:
    testing::TempDir directory;
    testing::TempDir elsewhere;
    std::string lock_path = directory.file(kLockFile);
    std::unique_ptr<InstanceLock> lock() const {
        return std::make_unique<InstanceLock>(directory.path(), '/');
    }
};

TEST_P(PlantedLockFile, NeverLetsASecondCopyRun) {
    elsewhere.write("target", "keep\n");
    GetParam().plant(lock_path, elsewhere.path());

    const std::unique_ptr<InstanceLock> first = lock();
    ASSERT_FALSE(first->taken());
    ASSERT_FALSE(first->unguarded());
    first->publish(62914566, ":5");
    const std::unique_ptr<InstanceLock> second = lock();
    int pauses = 0;
    bool reached = false;
    const bool answered = second->reach_holder(
        [&](const Holder& holder) { return reached = holder.window == 62914566; },
        [&](std::chrono::milliseconds) { ++pauses; });

    EXPECT_TRUE(second->taken());
    EXPECT_EQ(answered, GetParam().replaced);
    EXPECT_EQ(reached, GetParam().replaced);
    EXPECT_EQ(is_regular_file(lock_path), GetParam().replaced);
    if (!GetParam().replaced) {
        EXPECT_EQ(pauses, 0) << "waited for a window that cannot come";
    }
    EXPECT_EQ(elsewhere.read("target"), "keep\n") << "written through a link";
    EXPECT_TRUE(unlocked(elsewhere.file("target"))) << "locked through a link";
    EXPECT_FALSE(elsewhere.exists("nothing")) << "made through a dangling link";
}

void make_directory(const std::string& path, const std::string&) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PlantedLockFile,
    ::testing::Values(Planted{"EmptyDirectory", make_directory, true},
                      Planted{"DirectoryWithAFile",
                              [](const std::string& path, const std::string& elsewhere) {
                                  make_directory(path, elsewhere);
                                  write_file(path + "/inside", "x");
                              },
                              false},
                      Planted{"Fifo",
                              [](const std::string& path, const std::string&) {
                                  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
                              },
                              true},
                      Planted{"LinkToAFileOfOurs",
                              [](const std::string& path, const std::string& elsewhere) {
                                  ASSERT_EQ(symlink((elsewhere + "/target").c_str(), path.c_str()),
                                            0);
                              },
                              true},
                      Planted{"DanglingLink",
                              [](const std::string& path, const std::string& elsewhere) {
                                  ASSERT_EQ(symlink((elsewhere + "/nothing").c_str(), path.c_str()),
                                            0);
                              },
                              true},
                      Planted{"ReadOnlyFile",
                              [](const std::string& path, const std::string&) {
                                  write_file(path, "");
                                  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
                              },
                              true}),
    [](const ::testing::TestParamInfo<Planted>& param) { return std::string(param.param.what); });

// Where the name does not reach (another network namespace: a sandbox, a container), the lock on
// the file alone keeps a second copy out, so it must be one that no other lock of the file can
// share.
TEST(FileLock, IsHeldAgainstEveryOtherLockOfTheFile) {
    testing::TempDir directory;
    const InstanceLock first(directory.path(), '/');
    ASSERT_FALSE(first.taken());
    const int fd = open(directory.file(kLockFile).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    for (const int kind : {LOCK_SH, LOCK_EX}) {
        SCOPED_TRACE(kind == LOCK_SH ? "shared" : "exclusive");
        const int locked = flock(fd, kind | LOCK_NB);
        const int error = errno;
        EXPECT_NE(locked, 0) << "the file was locked beside the holder";
        if (locked != 0) {
            EXPECT_EQ(error, EWOULDBLOCK);
        }
    }
    close(fd);
}

// Exit statuses of the copy in the other namespace.
constexpr int kSawTaken = 0;
constexpr int kRan = 1;
constexpr int kNoNamespace = 2;

TEST(FileLock, KeepsOutACopyInAnotherNetworkNamespace) {
    testing::TempDir directory;
    const InstanceLock first(directory.path(), '/');
    ASSERT_FALSE(first.taken());

    const int status = testing::exit_status_in_a_child([&] {
        // Abstract socket names are each network namespace's own; a new user namespace lets
        // one who is not root make one.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return kNoNamespace;
        const InstanceLock second(directory.path(), '/');
        return second.taken() ? kSawTaken : kRan;
    });

    if (status == kNoNamespace) GTEST_SKIP() << "this system makes no network namespace here";
    EXPECT_EQ(status, kSawTaken) << "a second copy ran beside the first";
}

}  // namespace
}  // namespace zephalin::platform
