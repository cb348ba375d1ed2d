// The POSIX file services, each test on a fresh directory of its own.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/profile/files.h"
#include "tests/support/temp_dir.h"

namespace zephalin::profile {
namespace {

using testing::TempDir;

// What readdir lists, in its order, less "." and "..".
std::vector<std::string> readdir_order(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    while (const dirent* e = ::readdir(d)) {
        // Copied at once, since the next readdir call may overwrite the entry.
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    return names;
}

TEST(ListMatchingFiles, OrdinaryFilesOnlyInReaddirOrder) {
    const TempDir dir;
    // Three of these six match. The star may stand for nothing, as in ColorPalette_.ini, and
    // letter case is ignored, but a leading dot breaks the match.
    for (const char* name : {"ColorPalette_a.ini", "colorpalette_B.INI", "ColorPalette_c.txt",
                             ".ColorPalette_hidden.ini", "ColorPalette_.ini", "other.ini"}) {
        dir.write(name, "x");
    }
    // Each name from here on fits the pattern, so the kind of file alone decides. Links are
    // followed: one to a directory or to nothing is left out, one to an ordinary file is listed,
    // and a FIFO is not an ordinary file.
    ASSERT_EQ(::mkdir(dir.file("ColorPalette_dir.ini").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("ColorPalette_dir.ini", dir.file("ColorPalette_dirlink.ini").c_str()), 0);
    ASSERT_EQ(::symlink("ColorPalette_a.ini", dir.file("ColorPalette_filelink.ini").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", dir.file("ColorPalette_dangling.ini").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("ColorPalette_fifo.ini").c_str(), 0600), 0);

    std::vector<std::string> expected;
    // readdir promises no sorted order, so the expected list is picked from a real scan and not
    // written by hand.
    for (const std::string& name : readdir_order(dir.path())) {
        if (name == "ColorPalette_a.ini" || name == "colorpalette_B.INI" ||
            name == "ColorPalette_.ini" || name == "ColorPalette_filelink.ini") {
            expected.push_back(name);
        }
    }
    // Keeps the test from passing on two lists that are both too short.
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(list_matching_files(dir.path(), "ColorPalette_*.ini"), expected);
}

TEST(ListMatchingFiles, LiteralNameFindsAnyLetterCase) {
    const TempDir dir;
    dir.write("ColorPalette.INI", "x");
    EXPECT_EQ(list_matching_files(dir.path(), "colorpalette.ini"),
              std::vector<std::string>{"ColorPalette.INI"});
    // A slash at the end of the path makes no difference, and a pattern must cover the whole name:
    // colorpalette.in does not find ColorPalette.INI.
    EXPECT_EQ(list_matching_files(dir.path() + "/", "*"),
              std::vector<std::string>{"ColorPalette.INI"});
    EXPECT_TRUE(list_matching_files(dir.path(), "colorpalette.in").empty());
}

TEST(ListMatchingFiles, MissingDirectoryGivesNothing) {
    const TempDir dir;
    EXPECT_TRUE(list_matching_files(dir.file("none"), "*").empty());
    dir.write("f", "x");
    EXPECT_TRUE(list_matching_files(dir.file("f"), "*").empty());  // not a directory
}

TEST(DeleteRegularFile, DeletesExactlyThatName) {
    const TempDir dir;
    dir.write("a.ini", "x");
    dir.write("*.ini", "x");
    dir.write("b.ini", "x");
    EXPECT_TRUE(delete_regular_file(dir.file("*.ini")));  // no wildcards: only that name
    EXPECT_FALSE(regular_file_exists(dir.file("*.ini")));
    EXPECT_TRUE(regular_file_exists(dir.file("a.ini")));
    EXPECT_TRUE(regular_file_exists(dir.file("b.ini")));
    EXPECT_TRUE(delete_regular_file(dir.file("a.ini")));
    EXPECT_FALSE(regular_file_exists(dir.file("a.ini")));
    // True means that the name is absent afterwards, so a missing file or even a missing folder on
    // the way counts as success. An empty path is still refused.
    EXPECT_TRUE(delete_regular_file(dir.file("a.ini")));  // gone already: gone afterwards
    EXPECT_TRUE(delete_regular_file(dir.file("none/x.ini")));
    EXPECT_FALSE(delete_regular_file(""));
}

TEST(DeleteRegularFile, NeverRemovesADirectory) {
    const TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("d.ini").c_str(), 0700), 0);
    EXPECT_FALSE(delete_regular_file(dir.file("d.ini")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("d.ini")));
    // A link to a directory is refused too, and neither the link nor the directory is touched. A
    // link to an ordinary file, in the next test, is removed.
    ASSERT_EQ(::symlink("d.ini", dir.file("l.ini").c_str()), 0);
    EXPECT_FALSE(delete_regular_file(dir.file("l.ini")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("l.ini")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("d.ini")));
}

TEST(DeleteRegularFile, RemovesALinkNotItsTarget) {
    const TempDir dir;
    dir.write("t.ini", "x");
    ASSERT_EQ(::symlink("t.ini", dir.file("l.ini").c_str()), 0);
    EXPECT_TRUE(delete_regular_file(dir.file("l.ini")));
    // symlink_status looks at the link itself, where a plain exists would follow it and answer for
    // the target.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.file("l.ini"))));
    EXPECT_TRUE(regular_file_exists(dir.file("t.ini")));
}

TEST(RegularFileExists, OnlyForRegularFiles) {
    const TempDir dir;
    dir.write("f.ini", "x");
    ASSERT_EQ(::mkdir(dir.file("d.ini").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("f.ini", dir.file("l.ini").c_str()), 0);
    EXPECT_TRUE(regular_file_exists(dir.file("f.ini")));
    // The check follows links, so a link to an ordinary file counts as one.
    EXPECT_TRUE(regular_file_exists(dir.file("l.ini")));
    EXPECT_FALSE(regular_file_exists(dir.file("d.ini")));
    EXPECT_FALSE(regular_file_exists(dir.file("none.ini")));
    EXPECT_FALSE(regular_file_exists(""));
}

}  // namespace
}  // namespace zephalin::profile
