// The POSIX file services, each test on a fresh directory of its own.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/profile/files.h"

namespace zephalin::profile {
namespace {

class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zephalin-files-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
    void touch(std::string_view name) const { std::ofstream(file(name)) << "x"; }

  private:
    std::string path_;
};

// What readdir lists, in its order, less "." and "..".
std::vector<std::string> readdir_order(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    return names;
}

TEST(ListMatchingFiles, OrdinaryFilesOnlyInReaddirOrder) {
    const TempDir dir;
    for (const char* name : {"ColorPalette_a.ini", "colorpalette_B.INI", "ColorPalette_c.txt",
                             ".ColorPalette_hidden.ini", "ColorPalette_.ini", "other.ini"}) {
        dir.touch(name);
    }
    ASSERT_EQ(::mkdir(dir.file("ColorPalette_dir.ini").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("ColorPalette_dir.ini", dir.file("ColorPalette_dirlink.ini").c_str()), 0);
    ASSERT_EQ(::symlink("ColorPalette_a.ini", dir.file("ColorPalette_filelink.ini").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", dir.file("ColorPalette_dangling.ini").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("ColorPalette_fifo.ini").c_str(), 0600), 0);

    std::vector<std::string> expected;
    for (const std::string& name : readdir_order(dir.path())) {
        if (name == "ColorPalette_a.ini" || name == "colorpalette_B.INI" ||
            name == "ColorPalette_.ini" || name == "ColorPalette_filelink.ini") {
            expected.push_back(name);
        }
    }
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(list_matching_files(dir.path(), "ColorPalette_*.ini"), expected);
}

TEST(ListMatchingFiles, LiteralNameFindsAnyLetterCase) {
    const TempDir dir;
    dir.touch("ColorPalette.INI");
    EXPECT_EQ(list_matching_files(dir.path(), "colorpalette.ini"),
              std::vector<std::string>{"ColorPalette.INI"});
    EXPECT_EQ(list_matching_files(dir.path() + "/", "*"),
              std::vector<std::string>{"ColorPalette.INI"});
    EXPECT_TRUE(list_matching_files(dir.path(), "colorpalette.in").empty());
}

TEST(ListMatchingFiles, MissingDirectoryGivesNothing) {
    const TempDir dir;
    EXPECT_TRUE(list_matching_files(dir.file("none"), "*").empty());
    dir.touch("f");
    EXPECT_TRUE(list_matching_files(dir.file("f"), "*").empty());  // not a directory
}

TEST(DeleteRegularFile, DeletesExactlyThatName) {
    const TempDir dir;
    dir.touch("a.ini");
    dir.touch("*.ini");
    dir.touch("b.ini");
    EXPECT_TRUE(delete_regular_file(dir.file("*.ini")));  // no wildcards: only that name
    EXPECT_FALSE(regular_file_exists(dir.file("*.ini")));
    EXPECT_TRUE(regular_file_exists(dir.file("a.ini")));
    EXPECT_TRUE(regular_file_exists(dir.file("b.ini")));
    EXPECT_TRUE(delete_regular_file(dir.file("a.ini")));
    EXPECT_FALSE(regular_file_exists(dir.file("a.ini")));
    EXPECT_TRUE(delete_regular_file(dir.file("a.ini")));  // gone already: gone afterwards
    EXPECT_TRUE(delete_regular_file(dir.file("none/x.ini")));
    EXPECT_FALSE(delete_regular_file(""));
}

TEST(DeleteRegularFile, NeverRemovesADirectory) {
    const TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("d.ini").c_str(), 0700), 0);
    EXPECT_FALSE(delete_regular_file(dir.file("d.ini")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("d.ini")));
    ASSERT_EQ(::symlink("d.ini", dir.file("l.ini").c_str()), 0);
    EXPECT_FALSE(delete_regular_file(dir.file("l.ini")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("l.ini")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("d.ini")));
}

TEST(DeleteRegularFile, RemovesALinkNotItsTarget) {
    const TempDir dir;
    dir.touch("t.ini");
    ASSERT_EQ(::symlink("t.ini", dir.file("l.ini").c_str()), 0);
    EXPECT_TRUE(delete_regular_file(dir.file("l.ini")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.file("l.ini"))));
    EXPECT_TRUE(regular_file_exists(dir.file("t.ini")));
}

TEST(RegularFileExists, OnlyForRegularFiles) {
    const TempDir dir;
    dir.touch("f.ini");
    ASSERT_EQ(::mkdir(dir.file("d.ini").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("f.ini", dir.file("l.ini").c_str()), 0);
    EXPECT_TRUE(regular_file_exists(dir.file("f.ini")));
    EXPECT_TRUE(regular_file_exists(dir.file("l.ini")));
    EXPECT_FALSE(regular_file_exists(dir.file("d.ini")));
    EXPECT_FALSE(regular_file_exists(dir.file("none.ini")));
    EXPECT_FALSE(regular_file_exists(""));
}

}  // namespace
}  // namespace zephalin::profile
