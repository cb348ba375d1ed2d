// The profile engine under faults, on real files: a read-only file system, a full disk, a
// process killed between (and during) writes, a palette file that became a directory, and one
// that is a symbolic link; the data directory's record of moved copies on a full disk; and the
// durable file layer's calls, in the order a power loss would judge them, and against a link
// swapped in at the last moment.
//
// Mounts: main() puts this process into user and mount namespaces of its own, where it may
// mount a small tmpfs (and nothing it mounts is seen outside). Where the system forbids that,
// the tests that need a mount report themselves skipped, with the reason. Before that it starts
// the process again with the call shim preloaded.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/data_directory.h"
#include "platform/durable_file.h"
#include "platform/profile/files.h"
#include "platform/profile/profile_engine.h"
#include "tests/profile/call_shim.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_platform.h"

namespace zephalin::profile {
namespace {

using zephalin::testing::TempDir;

constexpr std::string_view kFallback = "未設定";
constexpr std::int32_t kSize = 1024;

std::string g_no_mounts;  // why mounting is not possible here; empty when it is

std::string errno_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool write_file(const std::string& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

// Becomes root of new user and mount namespaces (mapped to the caller's own ids).
std::string enter_private_mounts() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        return errno_text("unshare(CLONE_NEWUSER | CLONE_NEWNS)") +
               " (user namespaces are not allowed here, e.g. by a container's seccomp policy or "
               "kernel.unprivileged_userns_clone=0)";
    }
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return errno_text("writing the id maps of the new user namespace");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return errno_text("making the mounts private");
    }
    return {};
}

std::string get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(const std::string& path, std::string_view bytes) {
    ASSERT_TRUE(write_file(path, bytes)) << errno_text(path.c_str());
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// A tmpfs of `size` at a fresh directory of dir, unmounted at the end of the test.
class Tmpfs {
  public:
    Tmpfs(const TempDir& dir, std::string_view name, const char* size) : path_(dir.file(name)) {
        ::mkdir(path_.c_str(), 0700);
        const std::string options = std::string("size=") + size + ",mode=0700";
        mounted_ =
            ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        if (!mounted_) error_ = errno_text("mount -t tmpfs");
    }
    ~Tmpfs() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
    bool make_read_only() const {
        return ::mount(nullptr, path_.c_str(), nullptr,
                       MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

  private:
    std::string path_;
    bool mounted_ = false;
    std::string error_;
};

#define SKIP_WITHOUT_MOUNTS()                                                    \
    if (!g_no_mounts.empty()) {                                                  \
        GTEST_SKIP() << "no private tmpfs can be mounted here: " << g_no_mounts; \
    }

// The palette file as the program writes it, every slot empty.
std::string empty_palette() {
    std::string text;
    for (int i = 0; i < 32; ++i) {
        text = write_value(text, "ColorPalette", "Palette" + std::to_string(i), "x");
    }
    return text;
}

// One write of every slot: slot i gets value first + i.
struct Palette {
    explicit Palette(std::int64_t first) {
        for (int i = 0; i < 32; ++i) {
            keys.push_back("Palette" + std::to_string(i));
            values.push_back(std::to_string(first + i));
        }
        for (int i = 0; i < 32; ++i) entries.push_back({"ColorPalette", keys[i], values[i]});
    }
    std::vector<std::string> keys;
    std::vector<std::string> values;
    std::vector<Entry> entries;
};

// ---------------------------------------------------------------------------------------------
// A read-only file system (as root, permission bits stop nothing: a read-only mount does).

TEST(ProfileFaults, WriteOnAReadOnlyFileSystemFailsAndChangesNothing) {
    SKIP_WITHOUT_MOUNTS();
    const TempDir dir;
    const Tmpfs fs(dir, "ro", "64k");
    ASSERT_TRUE(fs.mounted()) << fs.error();
    const std::string path = fs.file("ColorPalette.ini");
    const std::string before = empty_palette();
    put(path, before);
    put(fs.file("ColorName.ini"), "[ColorName]\r\n#ff8040=orange\r\n");
    ASSERT_TRUE(fs.make_read_only()) << errno_text("remount read-only");

    Engine engine;
    EXPECT_EQ(engine.read(path, "ColorPalette", "Palette0", kFallback, kSize), "x");
    EXPECT_FALSE(engine.write(path, "ColorPalette", "Palette0", "255"));
    EXPECT_FALSE(engine.write(fs.file("ColorPalette_new.ini"), "ColorPalette", "Palette0", "1"));
    EXPECT_EQ(get(path), before);
    EXPECT_EQ(names_in(fs.path()), (std::set<std::string>{"ColorName.ini", "ColorPalette.ini"}));
    // Neither the writing engine's cache nor a fresh engine sees the value that was refused.
    EXPECT_EQ(engine.read(path, "ColorPalette", "Palette0", kFallback, kSize), "x");
    Engine fresh;
    EXPECT_EQ(fresh.read(path, "ColorPalette", "Palette0", kFallback, kSize), "x");
    // The same value again changes no byte, so it needs no write and succeeds.
    EXPECT_TRUE(engine.write(path, "ColorPalette", "Palette0", "x"));
}

// ---------------------------------------------------------------------------------------------
// A full disk.

// Fills the file system at dir to the last byte; false when it cannot.
bool fill(const std::string& dir) {
    const std::string path = dir + "/filler";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    bool full = false;
    for (int i = 0; i < 1 << 16 && !full; ++i) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n < 0) full = errno == ENOSPC;
        if (n < 0 && !full) break;
    }
    // The last pages may take single bytes only.
    while (full && ::write(fd, "f", 1) == 1) {
    }
    ::close(fd);
    return full;
}

TEST(ProfileFaults, WriteOnAFullDiskFailsAndKeepsTheOldFileWhole) {
    SKIP_WITHOUT_MOUNTS();
    const TempDir dir;
    const Tmpfs fs(dir, "full", "64k");
    ASSERT_TRUE(fs.mounted()) << fs.error();
    const std::string path = fs.file("ColorPalette.ini");
    std::string before = empty_palette();
    before = write_value(before, "ColorPalette", "Palette3", "16777215");
    put(path, before);
    Engine engine;
    ASSERT_EQ(engine.read(path, "ColorPalette", "Palette3", kFallback, kSize), "16777215");
    ASSERT_TRUE(fill(fs.path())) << "the tmpfs did not fill up";

    // A small change and one that makes the file grow by pages: both need a new file.
    EXPECT_FALSE(engine.write(path, "ColorPalette", "Palette0", "255"));
    EXPECT_FALSE(engine.write(path, "ColorPalette", "Palette1", std::string(8000, '7')));
    EXPECT_FALSE(engine.write(fs.file("ColorPalette_saved.ini"), "ColorPalette", "Palette0", "1"));
    const Palette whole(1);
    EXPECT_FALSE(engine.write(path, whole.entries));
    EXPECT_EQ(get(path), before);
    EXPECT_EQ(names_in(fs.path()), (std::set<std::string>{"ColorPalette.ini", "filler"}));
    EXPECT_EQ(engine.read(path, "ColorPalette", "Palette0", kFallback, kSize), "x");
    EXPECT_EQ(engine.read(path, "ColorPalette", "Palette3", kFallback, kSize), "16777215");

    // Room again: the same write goes through.
    ASSERT_EQ(::unlink(fs.file("filler").c_str()), 0);
    ASSERT_TRUE(engine.write(path, "ColorPalette", "Palette0", "255"));
    EXPECT_EQ(get(path), write_value(before, "ColorPalette", "Palette0", "255"));
    EXPECT_EQ(names_in(fs.path()), std::set<std::string>{"ColorPalette.ini"});
}

// The record of portable copies whose palettes moved to the user directory: a new line that
// cannot be written leaves the lines there were.
TEST(ProfileFaults, RecordOfMovedCopiesKeepsItsLinesOnAFullDisk) {
    SKIP_WITHOUT_MOUNTS();
    const TempDir dir;
    const Tmpfs fs(dir, "user", "64k");
    ASSERT_TRUE(fs.mounted()) << fs.error();
    const std::string earlier = "/media/stick/zephalin\n";
    put(fs.file("Zephalin.moved"), earlier);
    ASSERT_TRUE(fill(fs.path())) << "the tmpfs did not fill up";

    platform::DataPlaces places;
    places.program_directory = dir.file("program");
    ASSERT_EQ(::mkdir(places.program_directory.c_str(), 0700), 0);
    places.user_directory = fs.path();
    const auto not_writable = [](const std::string&) { return false; };
    EXPECT_EQ(platform::choose_data_directory(places, not_writable), fs.path());
    EXPECT_EQ(get(fs.file("Zephalin.moved")), earlier);
    EXPECT_EQ(names_in(fs.path()), (std::set<std::string>{"Zephalin.moved", "filler"}));
}

// A palette that does not fit leaves the move unrecorded, so the next start, with room again,
// brings it along instead of leaving it unseen in the program directory.
TEST(ProfileFaults, MoveThatCouldNotCopyEveryPaletteIsTriedAgain) {
    SKIP_WITHOUT_MOUNTS();
    const TempDir dir;
    const Tmpfs fs(dir, "user", "64k");
    ASSERT_TRUE(fs.mounted()) << fs.error();
    ASSERT_TRUE(fill(fs.path())) << "the tmpfs did not fill up";
    // Room for the record of the move, not for the palette.
    const std::string filler = fs.file("filler");
    ASSERT_EQ(::truncate(filler.c_str(), static_cast<off_t>(get(filler).size() - 8192)), 0);

    platform::DataPlaces places;
    places.program_directory = dir.file("program");
    ASSERT_EQ(::mkdir(places.program_directory.c_str(), 0700), 0);
    const std::string palette = "[ColorPalette]\r\n" + std::string(32768, ';') + "\r\n";
    put(places.program_directory + "/ColorPalette_big.ini", palette);
    places.user_directory = fs.path();
    const auto not_writable = [](const std::string&) { return false; };
    EXPECT_EQ(platform::choose_data_directory(places, not_writable), fs.path());
    EXPECT_EQ(names_in(fs.path()), std::set<std::string>{"filler"});

    ASSERT_EQ(::unlink(filler.c_str()), 0);
    EXPECT_EQ(platform::choose_data_directory(places, not_writable), fs.path());
    EXPECT_EQ(get(fs.file("ColorPalette_big.ini")), palette);
    EXPECT_EQ(get(fs.file("Zephalin.moved")), places.program_directory + "\n");
}

// ---------------------------------------------------------------------------------------------
// A process killed at random moments while it writes palette slots, many times over.
//
// Each write replaces the file by rename, so the file is always one of the states the writes
// produce, whole: never empty, never cut, never a mix. A kill during a write may leave that
// write's hidden temporary file (".ColorPalette.ini.tmp-" and ten random characters) beside
// the target; nothing removes such a file later, so each such kill leaves one more. They are
// hidden, so no listing of palettes shows them; the test checks exactly that bound.

// The value of each slot in the file: slot i holds the number of the last write to it.
std::int64_t writes_in(std::string_view text) {
    std::int64_t done = 0;
    for (int slot = 0; slot < 32; ++slot) {
        const std::string v =
            read_value(text, "ColorPalette", "Palette" + std::to_string(slot), kFallback, kSize);
        if (v != "x") done = std::max<std::int64_t>(done, std::stoll(v) + 1);
    }
    return done;
}

// Until killed; a write that fails ends the process with kWriteFailed.
constexpr int kWriteFailed = 3;

// One slot a write, or (as a save does) all 32 slots as one replacement: the file goes through
// the same states, only fewer of them.
[[noreturn]] void write_slots_forever(const std::string& path, std::int64_t from, bool whole) {
    Engine engine;
    for (std::int64_t i = from;; i += whole ? 32 : 1) {
        const bool written =
            whole ? engine.write(path, Palette(i).entries)
                  : engine.write(path, "ColorPalette", "Palette" + std::to_string(i % 32),
                                 std::to_string(i));
        if (!written) ::_exit(kWriteFailed);
    }
}

class KilledWriter : public ::testing::TestWithParam<bool> {};

TEST_P(KilledWriter, NeverLeavesABrokenFile) {
    const bool whole = GetParam();
    const TempDir dir;
    const std::string path = dir.file("ColorPalette.ini");
    const std::string initial = empty_palette();
    put(path, initial);

    // The states the writes produce, computed as far as the file has got.
    std::string state = initial;
    std::int64_t state_writes = 0;
    // Kill moments spread over a few writes' time, however fast this disk flushes.
    std::chrono::steady_clock::duration write_time{};
    {
        Engine engine;
        const std::string scratch = dir.file("scratch.ini");
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i) engine.write(scratch, "s", "k", std::to_string(i));
        write_time = (std::chrono::steady_clock::now() - start) / 10;
        ASSERT_EQ(::unlink(scratch.c_str()), 0);
    }
    const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(4 * write_time);
    std::mt19937 random(12345);
    std::uniform_int_distribution<long> delay_us(0, 1000 + longest.count());
    const std::regex temp_name(R"(\.ColorPalette\.ini\.tmp-[0-9a-z]{10})");
    constexpr int kRounds = 200;
    int rounds_with_progress = 0;
    std::size_t strays = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::int64_t from = writes_in(get(path));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << errno_text("fork");
        if (child == 0) write_slots_forever(path, from, whole);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == kWriteFailed)
            << "round " << round << ": a write failed";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        const std::string text = get(path);
        ASSERT_FALSE(text.empty()) << "round " << round;
        const std::int64_t done = writes_in(text);
        ASSERT_GE(done, from) << "round " << round << ": a finished write was undone";
        if (whole) {
            ASSERT_EQ(done % 32, 0) << "round " << round << ": part of a save";
        }
        while (state_writes < done) {
            state =
                write_value(state, "ColorPalette", "Palette" + std::to_string(state_writes % 32),
                            std::to_string(state_writes));
            ++state_writes;
        }
        ASSERT_EQ(text, state) << "round " << round << ": not a state the writes produce";
        if (done > from) ++rounds_with_progress;

        strays = 0;
        for (const std::string& name : names_in(dir.path())) {
            if (name == "ColorPalette.ini") continue;
            EXPECT_TRUE(std::regex_match(name, temp_name)) << "unexpected file " << name;
            ++strays;
        }
        ASSERT_LE(strays, static_cast<std::size_t>(round + 1)) << "more than one per kill";
    }
    EXPECT_GT(rounds_with_progress, 0) << "no child ever finished a write: the test saw nothing";
    EXPECT_EQ(list_matching_files(dir.path(), "ColorPalette*.ini"),
              std::vector<std::string>{"ColorPalette.ini"});
    // The file still reads and writes as any other.
    Engine engine;
    ASSERT_TRUE(engine.write(path, "ColorPalette", "Palette0", "0"));
    EXPECT_EQ(engine.read(path, "ColorPalette", "Palette0", kFallback, kSize), "0");
    std::cout << kRounds << " kills, " << rounds_with_progress << " after at least one write, "
              << state_writes << " writes in all; " << strays
              << " temporary files left by kills during a write\n";
}

INSTANTIATE_TEST_SUITE_P(ProfileFaults, KilledWriter, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& whole) {
                             return whole.param ? "WholePalettes" : "OneSlotAtATime";
                         });

// ---------------------------------------------------------------------------------------------
// A palette file that became a directory.

TEST(ProfileFaults, PaletteFileReplacedByADirectory) {
    const TempDir dir;
    const std::string path = dir.file("ColorPalette.ini");
    put(path, "[ColorPalette]\r\nPalette0=255\r\n");
    Engine engine;
    ASSERT_EQ(engine.read(path, "ColorPalette", "Palette0", kFallback, kSize), "255");

    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    put(path + "/inside.txt", "keep");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    // Not the cached file's value: the file is gone.
    EXPECT_EQ(engine.read(path, "ColorPalette", "Palette0", kFallback, kSize), kFallback);
    EXPECT_FALSE(engine.write(path, "ColorPalette", "Palette0", "65280"));
    Engine fresh;
    EXPECT_EQ(fresh.read(path, "ColorPalette", "Palette0", kFallback, kSize), kFallback);
    EXPECT_FALSE(fresh.write(path, "ColorPalette", "Palette1", "x"));

    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_TRUE(S_ISDIR(after.st_mode));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(names_in(path), std::set<std::string>{"inside.txt"});
    EXPECT_EQ(get(path + "/inside.txt"), "keep");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"ColorPalette.ini"});
    EXPECT_FALSE(regular_file_exists(path));
    EXPECT_TRUE(list_matching_files(dir.path(), "*.ini").empty());

    // A file again: read and written as before.
    ASSERT_TRUE(std::filesystem::remove_all(path) > 0);
    put(path, "[ColorPalette]\r\nPalette0=1\r\n");
    EXPECT_EQ(engine.read(path, "ColorPalette", "Palette0", kFallback, kSize), "1");
    EXPECT_TRUE(engine.write(path, "ColorPalette", "Palette0", "2"));
    EXPECT_EQ(get(path), "[ColorPalette]\r\nPalette0=2\r\n");
}

// ---------------------------------------------------------------------------------------------
// A palette file that is a symbolic link into another directory.

// Every entry of a directory with what identifies its state: kind, size, content or link text.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string p = e.path().string();
        struct stat st {};
        ::lstat(p.c_str(), &st);
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " ";
        if (S_ISLNK(st.st_mode)) {
            what += "-> " + std::filesystem::read_symlink(e.path()).string();
        } else if (S_ISREG(st.st_mode)) {
            what += get(p);
        }
        out[e.path().filename().string()] = what;
    }
    return out;
}

class SymlinkedPalette : public ::testing::Test {
  protected:
    // links/ColorPalette.ini -> ../data/real.ini, with bystanders in both directories.
    void make(const std::string& links, const std::string& data) {
        put(data + "/real.ini", initial_);
        put(data + "/other.ini", "[ColorPalette]\r\nPalette0=1\r\n");
        put(links + "/ColorName.ini", "[ColorName]\r\n#ff8040=orange\r\n");
        ASSERT_EQ(::symlink("../data/real.ini", (links + "/ColorPalette.ini").c_str()), 0);
    }

    // Writes through the link, then checks that only the target changed, and as the writes say.
    void write_through(const std::string& links, const std::string& data) {
        const std::string link = links + "/ColorPalette.ini";
        const auto links_before = snapshot(links);
        auto data_before = snapshot(data);
        Engine engine;
        EXPECT_EQ(engine.read(link, "ColorPalette", "Palette0", kFallback, kSize), "x");
        std::string expected = initial_;
        for (int i = 0; i < 32; ++i) {
            const std::string key = "Palette" + std::to_string(i);
            const std::string value = std::to_string(i * 1000);
            ASSERT_TRUE(engine.write(link, "ColorPalette", key, value)) << key;
            expected = write_value(expected, "ColorPalette", key, value);
            EXPECT_EQ(engine.read(link, "ColorPalette", key, kFallback, kSize), value);
        }
        EXPECT_EQ(get(data + "/real.ini"), expected);
        EXPECT_EQ(snapshot(links), links_before);  // the link, its text, the bystander
        data_before.erase("real.ini");
        auto data_after = snapshot(data);
        data_after.erase("real.ini");
        EXPECT_EQ(data_after, data_before);  // no temporary file left, nothing else touched
        struct stat st {};
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(list_matching_files(links, "ColorPalette*.ini"),
                  std::vector<std::string>{"ColorPalette.ini"});
    }

    const std::string initial_ = empty_palette();
};

TEST_F(SymlinkedPalette, WritesGoToTheTargetOnly) {
    const TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("links").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("data").c_str(), 0700), 0);
    make(dir.file("links"), dir.file("data"));
    write_through(dir.file("links"), dir.file("data"));
}

// The link's directory is read-only: the writes succeed all the same, so nothing of them (not
// even a temporary file) goes there.
TEST_F(SymlinkedPalette, WritesNeedNoRoomInTheLinksDirectory) {
    SKIP_WITHOUT_MOUNTS();
    const TempDir dir;
    const Tmpfs links(dir, "links", "64k");
    ASSERT_TRUE(links.mounted()) << links.error();
    ASSERT_EQ(::mkdir(dir.file("data").c_str(), 0700), 0);
    make(links.path(), dir.file("data"));
    ASSERT_TRUE(links.make_read_only()) << errno_text("remount read-only");
    write_through(links.path(), dir.file("data"));
}

// ---------------------------------------------------------------------------------------------
// What only a power loss would show, seen through the C library's calls (call_shim.cpp, which
// main() preloads): the order in which a write flushes and renames, and a link swapped in
// between the checks before an open and the open itself.

class CallShim {
  public:
    CallShim()
        : record_(find<void(bool)>(calls::kRecord)),
          recorded_(find<std::size_t(const calls::Call**)>(calls::kRecorded)),
          swap_on_open_(find<void(const char*, const char*)>(calls::kSwapOnOpen)),
          swaps_(find<int()>(calls::kSwaps)),
          refuse_unnamed_(find<void(bool)>(calls::kRefuseUnnamed)) {}
    ~CallShim() {
        if (!loaded()) return;
        record_(false);
        swap_on_open_("", "");
        refuse_unnamed_(false);
    }
    CallShim(const CallShim&) = delete;
    CallShim& operator=(const CallShim&) = delete;

    bool loaded() const {
        return record_ && recorded_ && swap_on_open_ && swaps_ && refuse_unnamed_;
    }
    void record(bool on) const { record_(on); }
    std::vector<calls::Call> recorded() const {
        const calls::Call* first = nullptr;
        const std::size_t count = recorded_(&first);
        return {first, first + count};
    }
    void swap_on_open(const std::string& path, const std::string& link_text) const {
        swap_on_open_(path.c_str(), link_text.c_str());
    }
    int swaps() const { return swaps_(); }
    void refuse_unnamed(bool refused) const { refuse_unnamed_(refused); }

  private:
    template <class F>
    static F* find(const char* name) {
        return reinterpret_cast<F*>(::dlsym(RTLD_DEFAULT, name));
    }

    void (*record_)(bool);
    std::size_t (*recorded_)(const calls::Call**);
    void (*swap_on_open_)(const char*, const char*);
    int (*swaps_)();
    void (*refuse_unnamed_)(bool);
};

constexpr std::string_view kNoShim =
    "the tests did not start with " ZEPHALIN_CALL_SHIM " preloaded";

durable::Change to(const std::string& bytes) {
    return [bytes](const std::string&, std::string& updated) {
        updated = bytes;
        return true;
    };
}

enum class Way { kReplace, kMake, kThroughLink, kCreate };

struct OrderCase {
    const char* name;
    Way way;
    bool unnamed;  // the file system makes unnamed temporary files
};

void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.name;
}

class WriteOrder : public ::testing::TestWithParam<OrderCase> {};

// Else a power loss can leave the file at its name empty or cut short, or the old file there.
TEST_P(WriteOrder, DataIsFlushedBeforeTheFileIsPutAtItsNameAndTheDirectoryAfter) {
    const OrderCase& c = GetParam();
    const CallShim shim;
    ASSERT_TRUE(shim.loaded()) << kNoShim;
    const TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("data").c_str(), 0700), 0);
    const std::string target = dir.file("data/ColorPalette.ini");
    std::string path = target;
    if (c.way != Way::kMake && c.way != Way::kCreate) put(target, empty_palette());
    if (c.way == Way::kThroughLink) {
        path = dir.file("ColorPalette.ini");
        ASSERT_EQ(::symlink("data/ColorPalette.ini", path.c_str()), 0);
    }
    const std::string bytes = write_value(empty_palette(), "ColorPalette", "Palette0", "255");

    shim.refuse_unnamed(!c.unnamed);
    shim.record(true);
    std::string updated;
    durable::Identity written;
    const bool done = c.way == Way::kCreate ? durable::create(path, bytes)
                                            : durable::rewrite(path, to(bytes), updated, written) ==
                                                  durable::Rewritten::kWritten;
    const std::vector<calls::Call> seen = shim.recorded();
    shim.record(false);
    ASSERT_TRUE(done);
    ASSERT_EQ(get(target), bytes);

    struct stat file {};
    struct stat folder {};
    ASSERT_EQ(::lstat(target.c_str(), &file), 0);
    ASSERT_EQ(::stat(dir.file("data").c_str(), &folder), 0);
    const auto of = [](const calls::Call& call, const struct stat& st) {
        return call.device == st.st_dev && call.inode == st.st_ino;
    };
    std::ostringstream trace;
    for (const calls::Call& call : seen) {
        const std::string what = of(call, file)     ? "the file"
                                 : of(call, folder) ? "its directory"
                                                    : "inode " + std::to_string(call.inode);
        switch (call.kind) {
            case calls::Kind::kWrite:
                trace << "write " << what << "; ";
                break;
            case calls::Kind::kFlush:
                trace << "flush " << what << "; ";
                break;
            case calls::Kind::kPut:
                trace << "put " << what << " at " << call.path << "; ";
                break;
        }
    }
    const auto last = [&](calls::Kind kind, const struct stat& st, std::size_t before) {
        std::size_t found = seen.size();
        for (std::size_t i = 0; i < before; ++i) {
            if (seen[i].kind == kind && of(seen[i], st) &&
                (kind != calls::Kind::kPut || target == seen[i].path)) {
                found = i;
            }
        }
        return found;
    };
    const std::size_t placed = last(calls::Kind::kPut, file, seen.size());
    ASSERT_LT(placed, seen.size()) << "the file was never put at " << target << ": " << trace.str();
    const std::size_t wrote = last(calls::Kind::kWrite, file, placed);
    ASSERT_LT(wrote, placed) << "no bytes were written before the file was put in place: "
                             << trace.str();
    const std::size_t flushed = last(calls::Kind::kFlush, file, placed);
    EXPECT_TRUE(flushed < placed && flushed > wrote)
        << "the file's bytes were not flushed between its last write and its rename: "
        << trace.str();
    const auto directory_flushed =
        std::any_of(seen.begin() + static_cast<std::ptrdiff_t>(placed) + 1, seen.end(),
                    [&](const calls::Call& call) {
                        return call.kind == calls::Kind::kFlush && of(call, folder);
                    });
    EXPECT_TRUE(directory_flushed)
        << "the directory was not flushed after the rename: " << trace.str();
}

const OrderCase kOrderCases[] = {
    {"ReplacingAFile", Way::kReplace, true},
    {"ReplacingAFileWithoutUnnamedFiles", Way::kReplace, false},
    {"MakingANewFile", Way::kMake, true},
    {"ThroughALinkFromAnotherDirectory", Way::kThroughLink, true},
    {"CreatingAFile", Way::kCreate, true},
    {"CreatingAFileWithoutUnnamedFiles", Way::kCreate, false},
};

INSTANTIATE_TEST_SUITE_P(Durable, WriteOrder, ::testing::ValuesIn(kOrderCases),
                         zephalin::testing::case_name<OrderCase>);

struct SwapCase {
    const char* name;
    bool target_exists;  // else the link dangles
};

void PrintTo(const SwapCase& c, std::ostream* out) {
    *out << c.name;
}

class LinkSwappedIn : public ::testing::TestWithParam<SwapCase> {};

// The link replaces the file after the write has looked at it: whoever can plant it there then
// must not get the program to read another file into its own, or to write anywhere else.
TEST_P(LinkSwappedIn, RightBeforeTheOpenOfAWriteIsNotFollowed) {
    const SwapCase& c = GetParam();
    const CallShim shim;
    ASSERT_TRUE(shim.loaded()) << kNoShim;
    const TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0700), 0);
    const std::string path = dir.file("ColorPalette.ini");
    const std::string other = dir.file("elsewhere/ColorName.ini");
    put(path, empty_palette());
    if (c.target_exists) put(other, "[ColorName]\r\n#ff8040=orange\r\n");
    const auto elsewhere = snapshot(dir.file("elsewhere"));

    shim.swap_on_open(path, other);
    std::string updated;
    durable::Identity written;
    const std::string bytes = write_value(empty_palette(), "ColorPalette", "Palette0", "255");
    const durable::Rewritten result = durable::rewrite(path, to(bytes), updated, written);
    ASSERT_EQ(shim.swaps(), 1) << "no link took the file's place: the test saw nothing";
    EXPECT_EQ(result, durable::Rewritten::kFailed) << "the write went ahead";
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"ColorPalette.ini", "elsewhere"}));
    EXPECT_EQ(snapshot(dir.file("elsewhere")), elsewhere);
}

const SwapCase kSwapCases[] = {
    {"ToAnotherFile", true},
    {"Dangling", false},
};

INSTANTIATE_TEST_SUITE_P(Durable, LinkSwappedIn, ::testing::ValuesIn(kSwapCases),
                         zephalin::testing::case_name<SwapCase>);

}  // namespace
}  // namespace zephalin::profile

// Starts the tests again with the call shim preloaded, unless it is.
void preload_call_shim(char** argv) {
    const char* preloaded = std::getenv("LD_PRELOAD");
    if (::dlsym(RTLD_DEFAULT, zephalin::calls::kRecord) ||
        (preloaded && std::strstr(preloaded, ZEPHALIN_CALL_SHIM))) {
        return;
    }
    std::string preload = ZEPHALIN_CALL_SHIM;
    if (preloaded && *preloaded) preload += std::string(":") + preloaded;
    ::setenv("LD_PRELOAD", preload.c_str(), 1);
    // The sanitizers' runtime must come first, and a preloaded library comes before it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    ::execv("/proc/self/exe", argv);
    // Else the tests that need the shim fail, saying so.
}

int main(int argc, char** argv) {
    preload_call_shim(argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Before any thread exists: a process with threads cannot enter a user namespace.
    zephalin::profile::g_no_mounts = zephalin::profile::enter_private_mounts();
    return RUN_ALL_TESTS();
}
