// The profile engine on real files, each test in a fresh temporary directory of its own.
#include "platform/profile/profile_engine.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace zephalin::profile {
namespace {

using namespace std::string_literals;

// Runs the profile engine against real files and checks what it returns, what it caches and what
// it leaves on disk. Small helpers write, read, list and stat files without the engine, so its
// results are judged from outside. The first tests cover reads and stale caches, the next ones
// writes that replace the file, and a table then builds paths where a write must fail, each tried
// in a child process and compared by a snapshot of the directory. The last test forks writers and
// watches the names they create. The fallback is text that no file here holds, so a miss is told
// from a hit.
constexpr std::string_view kFallback = "未設定";
const std::string kF(kFallback);

std::string repeat(char c, std::size_t n) {
    return std::string(n, c);
}

// ---------------------------------------------------------------------------------------------
// The file layer

using testing::TempDir;

// Truncates an existing file rather than replacing it, so the inode and the permission bits stay.
// The assertion needs a void function and returns from this one only: a caller goes on after a
// failure.
void put(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Rewrites the file's bytes in place (same inode), as an editor that does not rename would.
void overwrite_in_place(const std::string& path, std::string_view bytes) {
    // O_CREAT lets the first pass of a loop make the file; on later passes O_TRUNC empties the
    // same inode, where a rename would bring a new one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// A file that is missing or cannot be opened gives an empty string, not a failure, so a comparison
// with expected text is what catches it.
std::string get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lists subdirectories and dot files too, so a temporary file left behind shows up under whatever
// name it was given.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// Uses lstat, so a link is described itself and not its target; the S_ISLNK checks depend on that.
// After a failed call the expectation is recorded and a zeroed struct comes back.
struct stat status(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Whether permission bits stop this process (they do not stop root).
bool permissions_bind(const TempDir& dir) {
    // Tries the real thing instead of asking for the user id: mode 0500 lacks the write bit that
    // creating a file inside needs. The probe is removed again, so it does not appear in a later
    // listing of the directory.
    const std::string probe = dir.file("probe-dir");
    ::mkdir(probe.c_str(), 0500);
    const std::string inside = probe + "/x";
    const int fd = ::open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(inside.c_str());
    }
    ::chmod(probe.c_str(), 0700);
    ::rmdir(probe.c_str());
    return fd < 0;
}

TEST(Engine, ReadOfAMissingFileGivesTheFallbackAndCreatesNothing) {
    const TempDir dir;
    Engine engine;
    EXPECT_EQ(engine.read(dir.file("none.ini"), "s", "k", kFallback, 1024), kFallback);
    EXPECT_EQ(engine.read(dir.file("no/such/dir.ini"), "s", "k", kFallback, 1024), kFallback);
    EXPECT_EQ(engine.read("", "s", "k", kFallback, 1024), kFallback);
    // The s suffix keeps the embedded null: the name has seven bytes, where a C string would end
    // after x.ini.
    EXPECT_EQ(engine.read(dir.file("x.ini\0y"s), "s", "k", kFallback, 1024), kFallback);
    EXPECT_TRUE(names_in(dir.path()).empty());
    // Paths that could not be read must not take up places in the cache.
    EXPECT_EQ(engine.cached_files(), 0u);
}

TEST(Engine, ReadOfADirectoryGivesTheFallback) {
    const TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("d.ini").c_str(), 0700), 0);
    Engine engine;
    EXPECT_EQ(engine.read(dir.file("d.ini"), "s", "k", kFallback, 1024), kFallback);
}

TEST(Engine, ReadsLikeReadValue) {
    const TempDir dir;
    // The value of s/k is one byte longer than a size of 1024 can return with its terminator,
    // which puts the cut at the end of the buffer under test. 緑 takes three bytes, so size 4 just
    // holds it and size 3 does not.
    const std::string text =
        "\xEF\xBB\xBF[ColorName]\r\n#FF0000 = \"赤\"\r\n#00ff00=緑\r\n[s]\r\n"
        "k=" +
        repeat('a', 1024) + "\r\n";
    put(dir.file("c.ini"), text);
    Engine engine;
    for (const auto& [section, key, size] :
         std::vector<std::tuple<std::string, std::string, int>>{{"colorname", "#ff0000", 1024},
                                                                {"ColorName", "#00FF00", 4},
                                                                {"ColorName", "#00FF00", 3},
                                                                {"ColorName", "#0000FF", 1024},
                                                                {"s", "k", 1024},
                                                                {"s", "k", 0},
                                                                {"t", "k", 1024}}) {
        // The expected value comes from read_value on the same bytes in memory, so this holds the
        // engine to the parser's answer, misses and cuts included, rather than to a second copy of
        // the rules.
        EXPECT_EQ(engine.read(dir.file("c.ini"), section, key, kFallback, size),
                  read_value(text, section, key, kFallback, size))
            << section << "/" << key << "/" << size;
    }
    // Seven lookups in one file share a single cache entry.
    EXPECT_EQ(engine.cached_files(), 1u);
}

TEST(Engine, DuplicatesFollowTheFirstSectionAndKey) {
    const TempDir dir;
    // The second section has the same name but for its case. A lookup stops at the first match, so
    // k gives 1 rather than 2 or 3, and j, found only under [S], counts as missing.
    put(dir.file("d.ini"), "[s]\nk=1\nK=2\n[S]\nk=3\nj=4\n");
    Engine engine;
    EXPECT_EQ(engine.read(dir.file("d.ini"), "s", "k", kFallback, 1024), "1");
    EXPECT_EQ(engine.read(dir.file("d.ini"), "s", "j", kFallback, 1024), kFallback);
}

TEST(Engine, SeesAnEditOfTheSameSizeMadeAtOnce) {
    const TempDir dir;
    const std::string path = dir.file("p.ini");
    Engine engine;
    // Many rewrites in place, each right after a read: same size, same inode, often the same
    // time stamp (they come from a coarse clock).
    for (int i = 0; i < 50; ++i) {
        // Values run from 1000 to 1049, always four digits, so the file stays at 11 bytes and its
        // size never gives the edit away.
        const std::string value = std::to_string(1000 + i);
        overwrite_in_place(path, "[s]\nk=" + value + "\n");
        ASSERT_EQ(engine.read(path, "s", "k", kFallback, 1024), value) << i;
        // The second read may be answered from what the first one stored, and has to agree with
        // it.
        ASSERT_EQ(engine.read(path, "s", "k", kFallback, 1024), value) << i;
    }
}

TEST(Engine, SeesAnEditThatPutsTheOldModificationTimeBack) {
    const TempDir dir;
    const std::string path = dir.file("p.ini");
    put(path, "[s]\nk=aaaa\n");
    // An old file: no racy window, so only the identity check can see the edit.
    const timespec old_times[2] = {{1'600'000'000, 123'456'789}, {1'600'000'000, 123'456'789}};
    // The time is set before the first read, so that the engine caches the file with the old stamp
    // already on it.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
    Engine engine;
    EXPECT_EQ(engine.read(path, "s", "k", kFallback, 1024), "aaaa");
    EXPECT_EQ(engine.read(path, "s", "k", kFallback, 1024), "aaaa");
    overwrite_in_place(path, "[s]\nk=bbbb\n");
    // Inode, size and modification time now match the cached state. The change time is what can
    // still differ, since utimensat cannot set it back.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);  // size and mtime as before
    EXPECT_EQ(engine.read(path, "s", "k", kFallback, 1024), "bbbb");
}

TEST(Engine, SeesAFileReplacedByRename) {
    const TempDir dir;
    const std::string path = dir.file("p.ini");
    put(path, "[s]\nk=aaaa\n");
    Engine engine;
    EXPECT_EQ(engine.read(path, "s", "k", kFallback, 1024), "aaaa");
    put(dir.file("new"), "[s]\nk=bbbb\n");
    // The new file has the same size as the old one but another inode, and takes over the name in
    // one step.
    ASSERT_EQ(::rename(dir.file("new").c_str(), path.c_str()), 0);
    EXPECT_EQ(engine.read(path, "s", "k", kFallback, 1024), "bbbb");
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_EQ(engine.read(path, "s", "k", kFallback, 1024), kFallback);
    // The read that found the file gone must also have dropped its entry, or old content could
    // outlive the file.
    EXPECT_EQ(engine.cached_files(), 0u);
}

TEST(Engine, KeepsAFewFilesOnly) {
    const TempDir dir;
    Engine engine;
    for (int round = 0; round < 2; ++round) {
        // Seven files have to exceed kMaxCached or match it, or the final count could not be
        // reached. Raise this number along with that limit.
        for (int i = 0; i < 7; ++i) {
            const std::string path = dir.file(std::to_string(i).insert(0, 1, 'f').append(".ini"));
            // The second round writes nothing, so files pushed out of the cache in the first have
            // to be loaded again and still give their own value.
            if (round == 0) put(path, "[s]\nk=" + std::to_string(i) + "\n");
            EXPECT_EQ(engine.read(path, "s", "k", kFallback, 1024), std::to_string(i));
            EXPECT_LE(engine.cached_files(), Engine::kMaxCached);
        }
    }
    EXPECT_EQ(engine.cached_files(), Engine::kMaxCached);
}

TEST(Engine, ReadsAHugeFileAndAHugeLine) {
    const TempDir dir;
    const std::string path = dir.file("huge.ini");
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kLines = 200'000;  // the sanitizers are slow; the shape is what counts
#else
    constexpr int kLines = 2'000'000;  // about 50 MB
#endif
    {
        // The block frees this text before the engine loads the file, so the two large copies are
        // not held at once.
        std::string text = "[ColorName]\r\nlong=" + repeat('x', 1 << 20) + "\r\n";
        text.reserve(static_cast<std::size_t>(kLines) * 26 + text.size());
        char line[64];
        for (int i = 0; i < kLines; ++i) {
            const int n = std::snprintf(line, sizeof line, "K%08d=name %012d\r\n", i, i);
            text.append(line, static_cast<std::size_t>(n));
        }
        put(path, text);
    }
    Engine engine;
    EXPECT_EQ(engine.read(path, "ColorName", "k00000007", kFallback, 1024), "name 000000000007");
    // The megabyte value is cut to 1023 bytes, since the last of the 1024 is kept for the
    // terminator.
    EXPECT_EQ(engine.read(path, "ColorName", "long", kFallback, 1024), repeat('x', 1023));
    char key[16];
    // The last key, K01999999 in the full-size run, lies behind all the others, so finding it
    // takes the lookup through the whole section.
    std::snprintf(key, sizeof key, "K%08d", kLines - 1);
    char expected[32];
    std::snprintf(expected, sizeof expected, "name %012d", kLines - 1);
    EXPECT_EQ(engine.read(path, "ColorName", key, kFallback, 1024), expected);
    // Size 6 leaves five bytes. The cut falls after the space, which stays: the shortened value is
    // not trimmed again.
    EXPECT_EQ(engine.read(path, "ColorName", key, kFallback, 6), "name ");
}

TEST(Engine, WriteCreatesAMissingFileExactly) {
    const TempDir dir;
    const std::string path = dir.file("new.ini");
    Engine engine;
    ASSERT_TRUE(engine.write(path, "ColorPalette", "Palette0", "#123456"));
    // A file made from nothing gets CRLF line ends; an existing file with LF keeps its own, as
    // later tests show.
    EXPECT_EQ(get(path), "[ColorPalette]\r\nPalette0=#123456\r\n");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"new.ini"});
    EXPECT_EQ(engine.read(path, "colorpalette", "palette0", kFallback, 1024), "#123456");
    // A new file gets the usual bits: 0666 less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this is 0644. A temporary file created with tighter bits must be widened
    // to this before it takes the name.
    EXPECT_EQ(status(path).st_mode & 07777, 0666 & ~mask);
}

TEST(Engine, WriteToTheLongestNamePossible) {
    const TempDir dir;
    // The prefix has 13 bytes and the suffix 4, which leaves 238 for the filler and makes 255, the
    // longest file name Linux file systems commonly allow. A temporary name formed by adding to
    // this one would be too long to create.
    const std::string name = "ColorPalette_" + repeat('a', 255 - 13 - 4) + ".ini";
    ASSERT_EQ(name.size(), 255u);
    Engine engine;
    ASSERT_TRUE(engine.write(dir.file(name), "s", "k", "1"));
    // The first write creates the file and the second replaces it; both need a temporary name that
    // fits.
    ASSERT_TRUE(engine.write(dir.file(name), "s", "k", "2"));
    EXPECT_EQ(get(dir.file(name)), "[s]\r\nk=2\r\n");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{name});
}

TEST(Engine, WriteKeepsEveryOtherByte) {
    const TempDir dir;
    const std::string path = dir.file("p.ini");
    const std::string before = "; palette\n[ColorPalette]\nPalette0 = #000000 \nPalette1=x\n\n";
    put(path, before);
    Engine engine;
    ASSERT_TRUE(engine.write(path, "ColorPalette", "palette0", "#FFFFFF"));
    // Just the seven bytes of the value change: the spaces around it stay, and so does the key's
    // spelling although the write asked for palette0.
    EXPECT_EQ(get(path), "; palette\n[ColorPalette]\nPalette0 = #FFFFFF \nPalette1=x\n\n");
    ASSERT_TRUE(engine.write(path, "ColorPalette", "Palette2", "y"));
    // A new key goes after the section's last line with content and before the blank line that
    // ends it, with the LF the file uses.
    EXPECT_EQ(get(path),
              "; palette\n[ColorPalette]\nPalette0 = #FFFFFF \nPalette1=x\n"
              "Palette2=y\n\n");
    EXPECT_EQ(engine.read(path, "ColorPalette", "Palette2", kFallback, 1024), "y");
    EXPECT_EQ(engine.read(path, "ColorPalette", "Palette0", kFallback, 1024), "#FFFFFF");
}

TEST(Engine, WritingTheSameValueTouchesNothing) {
    const TempDir dir;
    const std::string path = dir.file("p.ini");
    put(path, "[s]\nk=v\n");
    const timespec old_times[2] = {{1'600'000'000, 5}, {1'600'000'000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
    const struct stat before = status(path);
    Engine engine;
    // Section and key differ from the file in case alone, so the write has to find the existing
    // line and see that its value is already there.
    ASSERT_TRUE(engine.write(path, "S", "K", "v"));
    const struct stat after = status(path);
    // A changed inode would betray a replacement, and a changed modification time a rewrite in
    // place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(get(path), "[s]\nk=v\n");
}

TEST(Engine, WriteUpdatesItsCacheAndOthersSeeIt) {
    const TempDir dir;
    const std::string path = dir.file("p.ini");
    Engine writer;
    Engine reader;
    for (int i = 0; i < 20; ++i) {
        const std::string value = std::to_string(i);
        ASSERT_TRUE(writer.write(path, "s", "k", value));
        EXPECT_EQ(writer.read(path, "s", "k", kFallback, 1024), value);
        // From the second pass on, the reader holds a copy from the pass before, which this write
        // has just made stale.
        EXPECT_EQ(reader.read(path, "s", "k", kFallback, 1024), value);
    }
}

TEST(Engine, WriteKeepsThePermissionBits) {
    const TempDir dir;
    const std::string path = dir.file("p.ini");
    put(path, "[s]\nk=1\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    Engine engine;
    ASSERT_TRUE(engine.write(path, "s", "k", "2"));
    EXPECT_EQ(status(path).st_mode & 07777, 0640u);
    // The bits change after the engine has already written the file once, so the next write must
    // take them from the file as it is now and not from what it saw before.
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    ASSERT_TRUE(engine.write(path, "s", "j", "3"));
    EXPECT_EQ(status(path).st_mode & 07777, 0604u);
    EXPECT_EQ(get(path), "[s]\nk=2\nj=3\n");
}

// Root rewriting a user's palette (a portable copy in that user's folder) leaves it theirs.
TEST(Engine, WriteKeepsTheOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const TempDir dir;
    const std::string path = dir.file("p.ini");
    put(path, "[s]\nk=1\n");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    Engine engine;
    ASSERT_TRUE(engine.write(path, "s", "k", "2"));
    // The replacement is a new file and would belong to root unless the write hands it to the old
    // owner.
    EXPECT_EQ(status(path).st_uid, 65534u);
    EXPECT_EQ(status(path).st_gid, 65534u);
    EXPECT_EQ(get(path), "[s]\nk=2\n");
}

// Values and keys for one write of every slot of a palette.
struct Slots {
    // Gives slot i the value generation * 100 + i, so generation 7 puts 731 under Palette31. The
    // entries are built in a second loop, once both string vectors have stopped growing, so that
    // no reallocation can move a string after an entry was made from it.
    explicit Slots(int generation) {
        for (int i = 0; i < 32; ++i) {
            keys.push_back("Palette" + std::to_string(i));
            values.push_back(std::to_string(generation * 100 + i));
        }
        for (int i = 0; i < 32; ++i) entries.push_back({"ColorPalette", keys[i], values[i]});
    }
    std::vector<std::string> keys;
    std::vector<std::string> values;
    std::vector<Entry> entries;
};

TEST(Engine, SeveralWritesAreOneReplacementOfTheFile) {
    const TempDir dir;
    const std::string path = dir.file("p.ini");
    // Palette3 exists and is replaced, while the other 31 slots are new and must land before
    // [Other].
    const std::string before = "; mine\n[ColorPalette]\nPalette3=x\n[Other]\nk=v\n";
    put(path, before);
    const ino_t old_inode = status(path).st_ino;
    const Slots slots(7);
    std::string expected = before;
    // Applying the entries one after another to the text gives the bytes a single write must
    // produce, so a batch may not differ from the same edits made in sequence.
    for (const Entry& e : slots.entries)
        expected = write_value(expected, e.section, e.key, e.value);
    Engine engine;
    ASSERT_TRUE(engine.write(path, slots.entries));
    EXPECT_EQ(get(path), expected);
    // Another inode shows that a new file took the place of the old one instead of the bytes being
    // changed where they lay.
    EXPECT_NE(status(path).st_ino, old_inode);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"p.ini"});
    EXPECT_EQ(engine.read(path, "ColorPalette", "Palette31", kFallback, 1024), "731");
}

// One value that cannot be written, at each place in turn: nothing of the write lands.
TEST(Engine, SeveralWritesWithOneRefusedWriteNothing) {
    const TempDir dir;
    const std::string path = dir.file("p.ini");
    const std::string before = "[ColorPalette]\r\nPalette0=1\r\n";
    put(path, before);
    Engine engine;
    for (std::size_t refused = 0; refused < 32; ++refused) {
        Slots slots(2);
        // The line break would split the value over two lines. With refused at 31, the 31 good
        // entries before it must not land either.
        slots.entries[refused].value = "a\nb";
        EXPECT_FALSE(engine.write(path, slots.entries)) << refused;
        EXPECT_EQ(get(path), before) << refused;
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"p.ini"});
        // Palette0 would read 200 here if the engine had kept the abandoned edit in its cache.
        EXPECT_EQ(engine.read(path, "ColorPalette", "Palette0", kFallback, 1024), "1");
    }
}

TEST(Engine, WriteThatCannotBeWrittenBackIsRefused) {
    const TempDir dir;
    const std::string path = dir.file("p.ini");
    put(path, "[s]\nk=1\n");
    Engine engine;
    EXPECT_FALSE(engine.write(path, "s", "k", "a\r\nb"));
    // Written out, this line would be a=b=v and read back as key a with value b=v.
    EXPECT_FALSE(engine.write(path, "s", "a=b", "v"));
    EXPECT_FALSE(engine.write(path, "", "k", "v"));
    EXPECT_FALSE(engine.write("", "s", "k", "v"));
    EXPECT_EQ(get(path), "[s]\nk=1\n");
}

// A write that the system cuts short (as on a full disk): the file-size limit stops root too.
TEST(Engine, ShortWriteFailsAndLeavesTheFile) {
    const TempDir dir;
    const std::string path = dir.file("p.ini");
    const std::string before = "[s]\nk=1\n";
    put(path, before);
    Engine engine;
    EXPECT_EQ(engine.read(path, "s", "k", kFallback, 1024), "1");

    struct sigaction ignore {};
    struct sigaction old_action {};
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, write returns a short count or EFBIG instead, so this has to come before the limit
    // is lowered.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old_action), 0);
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit limit = old_limit;
    // Only the soft limit drops. The hard one stays, so the old value can be put back without
    // special rights.
    limit.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The new text needs 10007 bytes and 4096 fit. The result is kept and checked after the limit
    // is restored, so that test output going to a file does not run into the limit as well.
    const bool written = engine.write(path, "s", "k", repeat('z', 10000));
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::sigaction(SIGXFSZ, &old_action, nullptr);

    EXPECT_FALSE(written);
    EXPECT_EQ(get(path), before);
    // The half-written temporary file must be gone too.
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"p.ini"});
    EXPECT_EQ(engine.read(path, "s", "k", kFallback, 1024), "1");
}

TEST(Engine, WriteGoesThroughASymbolicLink) {
    const TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0700), 0);
    const std::string target = dir.file("real/p.ini");
    put(target, "[s]\nk=1\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // A relative link, and an absolute link to that link.
    ASSERT_EQ(::symlink("real/p.ini", dir.file("rel.ini").c_str()), 0);
    // This gives the chain abs.ini, rel.ini, real/p.ini, so a write has to follow more than one
    // link and resolve a relative target from the directory of the link.
    ASSERT_EQ(::symlink(dir.file("rel.ini").c_str(), dir.file("abs.ini").c_str()), 0);
    Engine engine;
    EXPECT_EQ(engine.read(dir.file("abs.ini"), "s", "k", kFallback, 1024), "1");

    ASSERT_TRUE(engine.write(dir.file("abs.ini"), "s", "k", "2"));
    ASSERT_TRUE(engine.write(dir.file("rel.ini"), "s", "j", "3"));
    EXPECT_EQ(get(target), "[s]\nk=2\nj=3\n");
    // Renaming a new file over the path as given would have put a regular file where the link was.
    EXPECT_TRUE(S_ISLNK(status(dir.file("rel.ini")).st_mode));
    EXPECT_TRUE(S_ISLNK(status(dir.file("abs.ini")).st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("rel.ini")), "real/p.ini");
    EXPECT_EQ(status(target).st_mode & 07777, 0640u);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"abs.ini", "real", "rel.ini"}));
    // The replacement happens in the target's directory, and nothing temporary may stay there
    // either.
    EXPECT_EQ(names_in(dir.file("real")), std::set<std::string>{"p.ini"});
    EXPECT_EQ(engine.read(dir.file("abs.ini"), "s", "k", kFallback, 1024), "2");
    EXPECT_EQ(engine.read(target, "s", "j", kFallback, 1024), "3");
}

// ---------------------------------------------------------------------------------------------
// Writes that must fail, and leave every file as it was

// Every entry under dir with what identifies its state: kind and bits, content or link text.
std::map<std::string, std::string> tree(const std::string& dir) {
    // Takes a snapshot to be compared before and after a write. The walk does not follow links to
    // directories, so a link loop cannot trap it, and the error code ends the walk on a failure
    // instead of throwing.
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string p = it->path().string();
        struct stat st {};
        ::lstat(p.c_str(), &st);
        // The mode holds the kind of file as well as its bits: a regular file with 0444 gives
        // 33060, followed by its content.
        std::string what = std::to_string(st.st_mode);
        if (S_ISLNK(st.st_mode)) what += " -> " + std::filesystem::read_symlink(p).string();
        // Regular files alone are opened, because opening a FIFO for reading would wait for a
        // writer.
        if (S_ISREG(st.st_mode)) {
            what += ' ';
            what += get(p);
        }
        out[p.substr(dir.size())] = what;
    }
    return out;
}

// One row of the table: make builds the obstacle in an empty directory and returns the path to
// try, or an empty string when the obstacle cannot be made without root, and the test is then
// skipped.
struct FailingWrite {
    const char* what;
    // Makes what stands at the path; gives the path written.
    std::function<std::string(const TempDir&)> make;
    std::string read;  // what a read of s/k gives there
    // Set for rows where nothing but permission bits stands in the way. Rows that leave it false
    // must fail for root as well.
    bool needs_binding_permissions = false;
};

std::ostream& operator<<(std::ostream& os, const FailingWrite& c) {
    return os << c.what;
}

// Lets a row check a system call and return its path in one expression. It uses EXPECT because
// ASSERT cannot be used in a function that returns a value.
std::string made(const std::string& path, int result) {
    EXPECT_EQ(result, 0) << path << ": " << std::strerror(errno);
    return path;
}

// Someone else: only root can give a file or link away to them, and where the tests run as
// nobody, nobody's own files are not another user's.
uid_t another_user() {
    return ::geteuid() == 65534 ? 65533 : 65534;
}

const FailingWrite kFailingWrites[] = {
    {"a directory",
     [](const TempDir& dir) {
         return made(dir.file("d.ini"), ::mkdir(dir.file("d.ini").c_str(), 0700));
     },
     kF},
    {"a missing directory", [](const TempDir& dir) { return dir.file("no/p.ini"); }, kF},
    {"a FIFO",
     [](const TempDir& dir) {
         // A plain open of a FIFO blocks until the other end is opened, so the engine has to
         // notice the kind of file without waiting.
         return made(dir.file("f.ini"), ::mkfifo(dir.file("f.ini").c_str(), 0600));
     },
     kF},
    {"a link to a FIFO",
     [](const TempDir& dir) {
         made(dir.file("f"), ::mkfifo(dir.file("f").c_str(), 0600));
         return made(dir.file("f.ini"), ::symlink("f", dir.file("f.ini").c_str()));
     },
     kF},
    {"a socket",
     [](const TempDir& dir) {
         std::string path = dir.file("s.ini");
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // The path has to fit in sun_path, 108 bytes on Linux, or it is cut and the socket is
         // bound under another name.
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
         // It is bind that creates the entry in the directory, and closing the descriptor
         // afterwards does not remove it.
         made(path, ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address));
         ::close(fd);
         return path;
     },
     kF},
    {"a link to a device",
     [](const TempDir& dir) {
         return made(dir.file("n.ini"),
                     ::symlink(dir.null_device().c_str(), dir.file("n.ini").c_str()));
     },
     kF},
    {"a link loop",
     [](const TempDir& dir) {
         // A link may name something that does not exist yet, so b.ini can point to a.ini before
         // that is made.
         made(dir.file("b.ini"), ::symlink("a.ini", dir.file("b.ini").c_str()));
         return made(dir.file("a.ini"), ::symlink("b.ini", dir.file("a.ini").c_str()));
     },
     kF},
    {"a link to a directory",
     [](const TempDir& dir) {
         made(dir.file("d"), ::mkdir(dir.file("d").c_str(), 0700));
         return made(dir.file("d.ini"), ::symlink("d", dir.file("d.ini").c_str()));
     },
     kF},
    {"a dangling link",
     [](const TempDir& dir) {
         // A missing file is normally created, but not through a link: target.ini must not appear.
         return made(dir.file("l.ini"), ::symlink("target.ini", dir.file("l.ini").c_str()));
     },
     kF},
    {"a read-only file",
     [](const TempDir& dir) {
         put(dir.file("p.ini"), "[s]\nk=1\n");
         // Replacing a file by rename needs rights on the directory and not on the file, so the
         // rename alone would succeed here. The refusal has to come from the file's own bits, and
         // for root too.
         return made(dir.file("p.ini"), ::chmod(dir.file("p.ini").c_str(), 0444));
     },
     "1"},
    {"a file its owner may not write",
     [](const TempDir& dir) {
         put(dir.file("p.ini"), "[s]\nk=1\n");
         // With 0466 the owner may only read, while group and others may write as well. Finding
         // some write bit is therefore not enough; the owner's is the one that counts.
         return made(dir.file("p.ini"), ::chmod(dir.file("p.ini").c_str(), 0466));
     },
     "1"},
    {"a link to a read-only file",
     [](const TempDir& dir) {
         put(dir.file("p"), "[s]\nk=1\n");
         made(dir.file("p"), ::chmod(dir.file("p").c_str(), 0444));
         return made(dir.file("p.ini"), ::symlink("p", dir.file("p.ini").c_str()));
     },
     "1"},
    {"a link to another user's file",
     [](const TempDir& dir) {
         put(dir.file("p"), "[s]\nk=1\n");
         // Only root can give a file away; elsewhere the case cannot be made.
         if (::chown(dir.file("p").c_str(), another_user(), another_user()) != 0)
             return std::string();
         return made(dir.file("p.ini"), ::symlink("p", dir.file("p.ini").c_str()));
     },
     "1"},
    {"a link that another user owns, to a file of one's own",
     [](const TempDir& dir) {
         // The file itself could be written; the owner of the link is all that speaks against it.
         put(dir.file("p"), "[s]\nk=1\n");
         made(dir.file("p.ini"), ::symlink("p", dir.file("p.ini").c_str()));
         // Only root can give a link away.
         if (::lchown(dir.file("p.ini").c_str(), another_user(), another_user()) != 0)
             return std::string();
         return dir.file("p.ini");
     },
     "1"},
    {"a link of one's own in another user's directory",
     [](const TempDir& dir) {
         put(dir.file("p"), "[s]\nk=1\n");
         made(dir.file("theirs"), ::mkdir(dir.file("theirs").c_str(), 0755));
         // The target is resolved from theirs/, so ../p is the file beside that directory.
         made(dir.file("theirs/p.ini"), ::symlink("../p", dir.file("theirs/p.ini").c_str()));
         if (::chown(dir.file("theirs").c_str(), another_user(), another_user()) != 0)
             return std::string();
         return dir.file("theirs/p.ini");
     },
     "1"},
    {"a chain of links whose second another user owns",
     [](const TempDir& dir) {
         put(dir.file("p"), "[s]\nk=1\n");
         made(dir.file("q"), ::symlink("p", dir.file("q").c_str()));
         made(dir.file("p.ini"), ::symlink("q", dir.file("p.ini").c_str()));
         // Only the middle link q is given away. The first link and the file still belong to the
         // test's user, so looking at just the ends of the chain would miss it.
         if (::lchown(dir.file("q").c_str(), another_user(), another_user()) != 0)
             return std::string();
         return dir.file("p.ini");
     },
     "1"},
    {"an unreadable file",
     [](const TempDir& dir) {
         put(dir.file("p.ini"), "[s]\nk=1\n");
         // With 0200 the owner may write but not read. Treating the content as empty would lose
         // k=1, so the write has to fail along with the read.
         return made(dir.file("p.ini"), ::chmod(dir.file("p.ini").c_str(), 0200));
     },
     kF, true},
    {"a file in a read-only directory",
     [](const TempDir& dir) {
         made(dir.file("ro"), ::mkdir(dir.file("ro").c_str(), 0700));
         put(dir.file("ro/p.ini"), "[s]\nk=1\n");
         // The directory is closed after the file is in it. Replacing the file needs a new entry
         // there, which 0500 forbids although the file itself is writable.
         made(dir.file("ro"), ::chmod(dir.file("ro").c_str(), 0500));
         return dir.file("ro/p.ini");
     },
     "1", true},
};

// Runs the read and the write in a child, so that one that hangs fails the test instead of
// stopping it: 0 when both did as expected, else what went wrong.
std::string read_and_write_in_a_child(const std::string& path, const std::string& expected_read) {
    // The child reports through its exit status, one bit for each check: 3 would mean a wrong
    // first read and a write that succeeded. The last read also catches an engine that fails to
    // write but keeps the new value in its cache.
    const int code = testing::exit_status_in_a_child([&] {
        Engine engine;
        int failed = engine.read(path, "s", "k", kFallback, 1024) == expected_read ? 0 : 1;
        if (engine.write(path, "s", "k", "2")) failed |= 2;
        if (engine.read(path, "s", "k", kFallback, 1024) != expected_read) failed |= 4;
        return failed;
    });
    if (code < 0) return "hung or crashed";
    std::string out;
    if (code & 1) out += "read wrong; ";
    if (code & 2) out += "write succeeded; ";
    if (code & 4) out += "read after the write wrong; ";
    return out;
}

class FailingWriteTable : public ::testing::TestWithParam<FailingWrite> {};

TEST_P(FailingWriteTable, FailsAtOnceAndChangesNothing) {
    const FailingWrite& c = GetParam();
    const TempDir dir;
    // The probe runs before the row makes anything and before the snapshot, so it cannot disturb
    // either.
    if (c.needs_binding_permissions && !permissions_bind(dir)) {
        GTEST_SKIP() << "running with rights that permission bits do not stop (root?); the "
                        "other cases hold for root as well";
    }
    const std::string path = c.make(dir);
    if (path.empty()) GTEST_SKIP() << "this case needs root to be made";
    // Taken after make, so the obstacle is part of the state that must survive.
    const auto before = tree(dir.path());
    EXPECT_EQ(read_and_write_in_a_child(path, c.read), "");
    EXPECT_EQ(tree(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Profile, FailingWriteTable, ::testing::ValuesIn(kFailingWrites));

}  // namespace
}  // namespace zephalin::profile

namespace zephalin::profile {
namespace {

// A writer killed during a write leaves its temporary file behind. Children of a fork() that
// all tried their parent's sequence of names would collide with such files, one more each
// time, until every name they try is taken and their writes fail.
TEST(Engine, ForkedWritersPickTemporaryNamesOfTheirOwn) {
    const TempDir dir;
    const std::string path = dir.file("p.ini");
    Engine engine;
    ASSERT_TRUE(engine.write(path, "s", "k", "0"));  // names drawn before the forks
    // The watch starts after the parent's write, so that write's temporary file is not counted.
    // Without IN_NONBLOCK the loop that drains the events would wait forever once none were left.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // A rename into place is reported as a move and not as IN_CREATE, so p.ini itself does not
    // appear among the names.
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
    for (int child = 1; child <= 3; ++child) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each child starts from the same copy of the parent's memory, including any state
            // that names are drawn from. The children run one after another, so equal names would
            // not collide on disk but would show up in the list.
            Engine own;
            ::_exit(own.write(path, "s", "k", std::to_string(child)) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // Each write creates one temporary file and renames it over p.ini.
    std::vector<std::string> created;
    // The events are read in place through a cast pointer, so the buffer needs the alignment of
    // inotify_event.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (const char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len > 0) created.emplace_back(event->name);
            // The name has a variable length and len includes its padding, so the next event
            // starts after both the header and len bytes.
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    // Stops the test before created[2] is used if there are fewer than three names.
    ASSERT_EQ(created.size(), 3u);
    EXPECT_EQ(std::set<std::string>(created.begin(), created.end()).size(), 3u)
        << created[0] << " " << created[1] << " " << created[2];
    EXPECT_EQ(get(path), "[s]\r\nk=3\r\n");
}

}  // namespace
}  // namespace zephalin::profile
