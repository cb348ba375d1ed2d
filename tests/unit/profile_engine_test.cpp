// The profile engine: the text rules (tables), then the file layer on real files, each test in
// a fresh temporary directory of its own.
#include "platform/profile/profile_engine.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace zephalin::profile {
namespace {

using namespace std::string_literals;

constexpr std::string_view kFallback = "未設定";

std::string repeat(char c, std::size_t n) {
    return std::string(n, c);
}

// Shows bytes so that line ends, NULs and high bytes can be told apart in failure messages.
std::string visible(std::string_view s) {
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == 0)
            out += "\\0";
        else
            out += ch;
    }
    return out.size() > 200 ? out.substr(0, 200) + "...(" + std::to_string(s.size()) + " bytes)"
                            : out;
}

// ---------------------------------------------------------------------------------------------
// Reading

struct ReadCase {
    const char* what;
    std::string text;
    std::string section;
    std::string key;
    std::int32_t size;
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const ReadCase& c) {
    return os << c.what;
}

const std::string kF(kFallback);
const std::string kA1023 = repeat('a', 1023);
const std::string kA1024 = repeat('a', 1024);

const ReadCase kReadCases[] = {
    {"plain CRLF", "[s]\r\nk=v\r\n", "s", "k", 1024, "v"},
    {"plain LF", "[s]\nk=v\n", "s", "k", 1024, "v"},
    {"plain CR only", "[s]\rk=v\rj=w\r", "s", "j", 1024, "w"},
    {"CR only, first key", "[s]\rk=v\rj=w", "s", "k", 1024, "v"},
    {"mixed line ends", "[s]\r\na=1\nb=2\rc=3", "s", "c", 1024, "3"},
    {"no final line end", "[s]\nk=v", "s", "k", 1024, "v"},
    {"section case", "[Colour]\nk=v\n", "cOLOUR", "k", 1024, "v"},
    {"key case", "[s]\nPalette1=v\n", "s", "PALETTE1", 1024, "v"},
    {"value case kept", "[s]\nk=AbC\n", "s", "k", 1024, "AbC"},
    {"blanks around everything", "  [  s  ]  \n   k  =  v  w  \n", "s", "k", 1024, "v  w"},
    {"tabs around everything", "\t[\ts\t]\t\n\tk\t=\tv\t\n", "s", "k", 1024, "v"},
    {"blanks in the query", "[s]\nk=v\n", "  s\t", "\tk ", 1024, "v"},
    {"blank inside a key", "[s]\nmy key=v\n", "s", "my key", 1024, "v"},
    {"double quotes", "[s]\nk=\"v w\"\n", "s", "k", 1024, "v w"},
    {"single quotes", "[s]\nk='v'\n", "s", "k", 1024, "v"},
    {"quotes keep inner blanks", "[s]\nk= \" v \" \n", "s", "k", 1024, " v "},
    {"only one pair of quotes", "[s]\nk=\"\"v\"\"\n", "s", "k", 1024, "\"v\""},
    {"quotes that do not match", "[s]\nk=\"v'\n", "s", "k", 1024, "\"v'"},
    {"lone quote", "[s]\nk=\"\n", "s", "k", 1024, "\""},
    {"empty quotes", "[s]\nk=\"\"\n", "s", "k", 1024, ""},
    {"quote only at the start", "[s]\nk=\"v\n", "s", "k", 1024, "\"v"},
    {"first section wins", "[s]\nk=1\n[s]\nk=2\n", "s", "k", 1024, "1"},
    {"later section of the same name is not searched", "[s]\na=1\n[S]\nk=2\n", "s", "k", 1024, kF},
    {"other sections in between", "[s]\nk=1\n[t]\nk=2\n", "t", "k", 1024, "2"},
    {"first key wins", "[s]\nk=1\nK=2\n", "s", "k", 1024, "1"},
    {"key in another section only", "[s]\na=1\n[t]\nk=2\n", "s", "k", 1024, kF},
    {"line without = is no key", "[s]\nk\n", "s", "k", 1024, kF},
    {"line without = does not hide a later key", "[s]\nk\nk=2\n", "s", "k", 1024, "2"},
    {"comment", "[s]\n;k=1\nk=2\n", "s", "k", 1024, "2"},
    {"comment after blanks", "[s]\n  ; k=1\n", "s", "k", 1024, kF},
    {"comment is not a key named ;", "[s]\n;k=1\n", "s", ";k", 1024, kF},
    {"hash is no comment", "[s]\n#k=1\n", "s", "#k", 1024, "1"},
    {"empty value", "[s]\nk=\n", "s", "k", 1024, ""},
    {"blank value", "[s]\nk =   \t\n", "s", "k", 1024, ""},
    {"missing key", "[s]\nk=v\n", "s", "x", 1024, kF},
    {"missing section", "[s]\nk=v\n", "t", "k", 1024, kF},
    {"empty text", "", "s", "k", 1024, kF},
    {"empty section asked", "[s]\nk=v\n", "", "k", 1024, kF},
    {"empty key asked", "[s]\nk=v\n", "s", "  ", 1024, kF},
    {"key before any section", "k=1\n[s]\n", "s", "k", 1024, kF},
    {"empty section name", "[]\nk=1\n", "", "k", 1024, kF},
    {"blank section name", "[  ]\nk=1\n", " ", "k", 1024, kF},
    {"empty key name is no key", "[s]\n=1\n", "s", "", 1024, kF},
    {"first = splits", "[s]\na=b=c\n", "s", "a", 1024, "b=c"},
    {"no key holds =", "[s]\na=b=c\n", "s", "a=b", 1024, kF},
    {"= right after the key", "[s]\na==\n", "s", "a", 1024, "="},
    {"[a]b] is section a]b (last ])", "[a]b]\nk=1\n", "a]b", "k", 1024, "1"},
    {"[a]b] is not section a", "[a]b]\nk=1\n", "a", "k", 1024, kF},
    {"text after the last ]", "[s] junk\nk=1\n", "s", "k", 1024, "1"},
    {"blanks before ] trimmed", "[ a ] b ]\nk=1\n", "a ] b", "k", 1024, "1"},
    {"[ without ] is an ordinary line", "[s]\n[x=1\n", "s", "[x", 1024, "1"},
    {"[ without ] ends no section", "[s]\n[t\nk=1\n", "s", "k", 1024, "1"},
    {"header with =", "[a=b]\nk=1\n", "a=b", "k", 1024, "1"},
    {"BOM skipped", "\xEF\xBB\xBF[s]\r\nk=v\r\n", "s", "k", 1024, "v"},
    {"BOM only at the start", "[s]\n\xEF\xBB\xBFk=v\n", "s", "k", 1024, kF},
    {"NUL ends a value", "[s]\nk=ab\0cd\nj=2\n"s, "s", "k", 1024, "ab"},
    {"NUL line does not break the next", "[s]\nk=ab\0cd\nj=2\n"s, "s", "j", 1024, "2"},
    {"NUL at a line start", "[s]\n\0k=1\nk=2\n"s, "s", "k", 1024, "2"},
    {"NUL in a header", "[s\0]\nk=1\n"s, "s", "k", 1024, kF},
    {"NUL before =", "[s]\nk\0=1\n"s, "s", "k", 1024, kF},
    {"NULs only", "\0\0\0\0"s, "s", "k", 1024, kF},
    {"NUL in a key asked", "[s]\nk=1\n", "s", "k\0"s, 1024, kF},
    {"Japanese", "[色名]\n赤=あか\n", "色名", "赤", 1024, "あか"},
    {"Japanese value", "[ColorName]\n#FF0000=赤 (あか)\n", "ColorName", "#ff0000", 1024,
     "赤 (あか)"},
    {"fallback 未設定", "[s]\n", "s", "k", 1024, kF},
    {"1023 bytes fit size 1024", "[s]\nk=" + kA1023 + "\n", "s", "k", 1024, kA1023},
    {"1024 bytes cut at size 1024", "[s]\nk=" + kA1024 + "\n", "s", "k", 1024, kA1023},
    {"quoted 1023 bytes fit", "[s]\nk=\"" + kA1023 + "\"\n", "s", "k", 1024, kA1023},
    {"3-byte char ending at 1023", "[s]\nk=" + repeat('a', 1020) + "あ\n", "s", "k", 1024,
     repeat('a', 1020) + "あ"},
    {"3-byte char straddling 1023", "[s]\nk=" + repeat('a', 1021) + "あ\n", "s", "k", 1024,
     repeat('a', 1021)},
    {"3-byte char straddling by 2", "[s]\nk=" + repeat('a', 1022) + "あ\n", "s", "k", 1024,
     repeat('a', 1022)},
    {"4-byte char straddling", "[s]\nk=" + repeat('a', 1020) + "\xF0\x9F\x8E\xA8\n", "s", "k", 1024,
     repeat('a', 1020)},
    {"2-byte char straddling", "[s]\nk=" + repeat('a', 1022) + "é\n", "s", "k", 1024,
     repeat('a', 1022)},
    {"Japanese cut", "[s]\nk=あいう\n", "s", "k", 6, "あ"},
    {"Japanese cut exact", "[s]\nk=あいう\n", "s", "k", 7, "あい"},
    {"invalid UTF-8 cut as bytes", "[s]\nk=\x80\x80\x80\x80\x80\n", "s", "k", 3, "\x80\x80"},
    {"size 2", "[s]\nk=ab\n", "s", "k", 2, "a"},
    {"size 1", "[s]\nk=ab\n", "s", "k", 1, ""},
    {"size 0", "[s]\nk=ab\n", "s", "k", 0, ""},
    {"size negative", "[s]\nk=ab\n", "s", "k", -7, ""},
    {"fallback cut by size", "", "s", "k", 4, "未"},
    {"fallback cut inside its first char", "", "s", "k", 3, ""},
    {"blank lines between", "\n\n[s]\n\n\n  \nk=v\n\n", "s", "k", 1024, "v"},
    {"1 MB value", "[s]\nk=" + repeat('x', 1 << 20) + "\nj=2\n", "s", "j", 1024, "2"},
};

class ReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTable, GivesWhatWindowsGives) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(visible(read_value(c.text, c.section, c.key, kFallback, c.size)),
              visible(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Profile, ReadTable, ::testing::ValuesIn(kReadCases));

TEST(ReadValue, FallbackLosesTrailingSpacesOnly) {
    EXPECT_EQ(read_value("", "s", "k", "  x  ", 1024), "  x");
    EXPECT_EQ(read_value("", "s", "k", "x\t", 1024), "x\t");
    EXPECT_EQ(read_value("", "s", "k", "\"q\"", 1024), "\"q\"");
    EXPECT_EQ(read_value("", "s", "k", "", 1024), "");
}

TEST(CutUtf8, NeverSplitsASequence) {
    const std::string text = "aあb\xF0\x9F\x8E\xA8";
    EXPECT_EQ(cut_utf8(text, 0), "");
    EXPECT_EQ(cut_utf8(text, 1), "a");
    EXPECT_EQ(cut_utf8(text, 2), "a");
    EXPECT_EQ(cut_utf8(text, 3), "a");
    EXPECT_EQ(cut_utf8(text, 4), "aあ");
    EXPECT_EQ(cut_utf8(text, 5), "aあb");
    EXPECT_EQ(cut_utf8(text, 8), "aあb");
    EXPECT_EQ(cut_utf8(text, 9), text);
    EXPECT_EQ(cut_utf8(text, 100), text);
}

// ---------------------------------------------------------------------------------------------
// Writing

struct WriteCase {
    const char* what;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    std::string after;
};

std::ostream& operator<<(std::ostream& os, const WriteCase& c) {
    return os << c.what;
}

const WriteCase kWriteCases[] = {
    {"empty file", "", "s", "k", "v", "[s]\r\nk=v\r\n"},
    {"replace in place", "[s]\r\nk=old\r\nj=2\r\n", "s", "k", "new", "[s]\r\nk=new\r\nj=2\r\n"},
    {"keeps the key's spelling and blanks", "[S]\r\n  KEY  =  old  \r\n", "s", "key", "new",
     "[S]\r\n  KEY  =  new  \r\n"},
    {"longer and shorter values", "[s]\nk=1\nj=2\n", "s", "k", "12345", "[s]\nk=12345\nj=2\n"},
    {"same value changes nothing", "[s]\r\nk = v \r\n", "s", "k", "v", "[s]\r\nk = v \r\n"},
    {"same quoted value changes nothing", "[s]\nk=\"v\"\n", "s", "k", "\"v\"", "[s]\nk=\"v\"\n"},
    {"quoted value replaced whole", "[s]\nk=\"v\"\n", "s", "k", "w", "[s]\nk=w\n"},
    {"empty value filled", "[s]\nk=\nj=2\n", "s", "k", "v", "[s]\nk=v\nj=2\n"},
    {"blank value filled after =", "[s]\nk =  \n", "s", "k", "v", "[s]\nk =v  \n"},
    {"value emptied", "[s]\nk=v\n", "s", "k", "", "[s]\nk=\n"},
    {"first key of the first section", "[s]\nk=1\nk=2\n[s]\nk=3\n", "s", "k", "9",
     "[s]\nk=9\nk=2\n[s]\nk=3\n"},
    {"missing key after the last key line", "[s]\r\na=1\r\n\r\n; note\r\n[t]\r\nx=1\r\n", "s", "b",
     "2", "[s]\r\na=1\r\nb=2\r\n\r\n; note\r\n[t]\r\nx=1\r\n"},
    {"missing key in a section without keys", "[s]\n; only a comment\n[t]\n", "s", "k", "v",
     "[s]\nk=v\n; only a comment\n[t]\n"},
    {"missing key in the last section", "[s]\na=1\n", "s", "b", "2", "[s]\na=1\nb=2\n"},
    {"missing key, last line without line end", "[s]\na=1", "s", "b", "2", "[s]\na=1\nb=2\n"},
    {"missing key, header without line end", "[s]", "s", "k", "v", "[s]\r\nk=v\r\n"},
    {"missing key goes into the first of two sections", "[s]\na=1\n[s]\nb=2\n", "s", "b", "3",
     "[s]\na=1\nb=3\n[s]\nb=2\n"},
    {"key of the same name outside the section untouched", "k=1\n[s]\n", "s", "k", "2",
     "k=1\n[s]\nk=2\n"},
    {"commented key is not the key", "[s]\n;k=1\n", "s", "k", "2", "[s]\nk=2\n;k=1\n"},
    {"line without = is not the key", "[s]\nk\n", "s", "k", "2", "[s]\nk=2\nk\n"},
    {"section case", "[Sec]\r\na=1\r\n", "SEC", "A", "2", "[Sec]\r\na=2\r\n"},
    {"missing section at the end", "[s]\r\na=1\r\n", "t", "k", "v", "[s]\r\na=1\r\n[t]\r\nk=v\r\n"},
    {"missing section, no final line end", "[s]\na=1", "t", "k", "v", "[s]\na=1\n[t]\nk=v\n"},
    {"missing section after blank lines", "[s]\na=1\n\n\n", "t", "k", "v",
     "[s]\na=1\n\n\n[t]\nk=v\n"},
    {"missing section after a comment only", "; note", "s", "k", "v", "; note\r\n[s]\r\nk=v\r\n"},
    {"LF style kept", "[s]\na=1\n", "t", "k", "v", "[s]\na=1\n[t]\nk=v\n"},
    {"CR style kept", "[s]\ra=1\r", "s", "b", "2", "[s]\ra=1\rb=2\r"},
    {"first line end decides", "[s]\na=1\r\n", "s", "b", "2", "[s]\na=1\r\nb=2\n"},
    {"BOM kept, empty rest", "\xEF\xBB\xBF", "s", "k", "v", "\xEF\xBB\xBF[s]\r\nk=v\r\n"},
    {"BOM kept", "\xEF\xBB\xBF[s]\na=1\n", "s", "a", "2", "\xEF\xBB\xBF[s]\na=2\n"},
    {"value written without outer blanks", "", "s", "k", "  v w\t", "[s]\r\nk=v w\r\n"},
    {"names written without outer blanks", "", " s ", " k ", "v", "[s]\r\nk=v\r\n"},
    {"section a]b", "", "a]b", "k", "v", "[a]b]\r\nk=v\r\n"},
    {"section a]b found again", "[a]b]\r\nk=v\r\n", "a]b", "k", "w", "[a]b]\r\nk=w\r\n"},
    {"value with =", "[s]\nk=1\n", "s", "k", "a=b", "[s]\nk=a=b\n"},
    {"NUL rest of a line kept", "[s]\nk=old\0junk\nx=1\n"s, "s", "k", "new",
     "[s]\nk=new\0junk\nx=1\n"s},
    {"Japanese", "[色名]\r\n赤=あか\r\n", "色名", "青", "あお", "[色名]\r\n赤=あか\r\n青=あお\r\n"},
    {"refused: key with =", "[s]\n", "s", "a=b", "v", "[s]\n"},
    {"refused: key starting with ;", "[s]\n", "s", ";k", "v", "[s]\n"},
    {"refused: key starting with [", "[s]\n", "s", "[k]", "v", "[s]\n"},
    {"refused: value with a line end", "[s]\n", "s", "k", "a\nb", "[s]\n"},
    {"refused: value with NUL", "[s]\n", "s", "k", "a\0b"s, "[s]\n"},
    {"refused: section with CR", "[s]\n", "s\rt", "k", "v", "[s]\n"},
    {"refused: empty key", "[s]\n", "s", " ", "v", "[s]\n"},
    {"refused: empty section", "[s]\n", "", "k", "v", "[s]\n"},
};

class WriteTable : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTable, ChangesOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    const std::string after = write_value(c.before, c.section, c.key, c.value);
    EXPECT_EQ(visible(after), visible(c.after));
    if (can_write(c.section, c.key, c.value)) {
        // What was written reads back, and writing it again changes nothing.
        std::string expected(c.value);
        expected.erase(0, expected.find_first_not_of(" \t"));
        expected.erase(expected.find_last_not_of(" \t") + 1);
        if (expected.size() >= 2 && (expected[0] == '"' || expected[0] == '\'') &&
            expected.back() == expected[0]) {
            expected = expected.substr(1, expected.size() - 2);
        }
        EXPECT_EQ(read_value(after, c.section, c.key, kFallback, 1024), expected);
        EXPECT_EQ(visible(write_value(after, c.section, c.key, c.value)), visible(after));
    }
}

INSTANTIATE_TEST_SUITE_P(Profile, WriteTable, ::testing::ValuesIn(kWriteCases));

// ---------------------------------------------------------------------------------------------
// The file layer

class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zephalin-profile-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // Give back the rights a test may have taken away, so that everything can go.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_symlink()) ::chmod(it->path().c_str(), 0700);
        }
        ::chmod(path_.c_str(), 0700);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    std::string path_;
};

void put(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Rewrites the file's bytes in place (same inode), as an editor that does not rename would.
void overwrite_in_place(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::string get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

struct stat status(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Whether permission bits stop this process (they do not stop root).
bool permissions_bind(const TempDir& dir) {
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
    EXPECT_EQ(engine.read(dir.file("x.ini\0y"s), "s", "k", kFallback, 1024), kFallback);
    EXPECT_TRUE(names_in(dir.path()).empty());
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
        EXPECT_EQ(engine.read(dir.file("c.ini"), section, key, kFallback, size),
                  read_value(text, section, key, kFallback, size))
            << section << "/" << key << "/" << size;
    }
    EXPECT_EQ(engine.cached_files(), 1u);
}

TEST(Engine, DuplicatesFollowTheFirstSectionAndKey) {
    const TempDir dir;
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
        const std::string value = std::to_string(1000 + i);
        overwrite_in_place(path, "[s]\nk=" + value + "\n");
        ASSERT_EQ(engine.read(path, "s", "k", kFallback, 1024), value) << i;
        ASSERT_EQ(engine.read(path, "s", "k", kFallback, 1024), value) << i;
    }
}

TEST(Engine, SeesAnEditThatPutsTheOldModificationTimeBack) {
    const TempDir dir;
    const std::string path = dir.file("p.ini");
    put(path, "[s]\nk=aaaa\n");
    // An old file: no racy window, so only the identity check can see the edit.
    const timespec old_times[2] = {{1'600'000'000, 123'456'789}, {1'600'000'000, 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
    Engine engine;
    EXPECT_EQ(engine.read(path, "s", "k", kFallback, 1024), "aaaa");
    EXPECT_EQ(engine.read(path, "s", "k", kFallback, 1024), "aaaa");
    overwrite_in_place(path, "[s]\nk=bbbb\n");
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
    ASSERT_EQ(::rename(dir.file("new").c_str(), path.c_str()), 0);
    EXPECT_EQ(engine.read(path, "s", "k", kFallback, 1024), "bbbb");
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_EQ(engine.read(path, "s", "k", kFallback, 1024), kFallback);
    EXPECT_EQ(engine.cached_files(), 0u);
}

TEST(Engine, KeepsAFewFilesOnly) {
    const TempDir dir;
    Engine engine;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 7; ++i) {
            const std::string path = dir.file(std::to_string(i).insert(0, 1, 'f').append(".ini"));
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
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.read(path, "ColorName", "k00000007", kFallback, 1024), "name 000000000007");
    const auto parsed = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.read(path, "ColorName", "long", kFallback, 1024), repeat('x', 1023));
    char key[16];
    std::snprintf(key, sizeof key, "K%08d", kLines - 1);
    char expected[32];
    std::snprintf(expected, sizeof expected, "name %012d", kLines - 1);
    EXPECT_EQ(engine.read(path, "ColorName", key, kFallback, 1024), expected);
    EXPECT_EQ(engine.read(path, "ColorName", key, kFallback, 6), "name ");
    EXPECT_LT(std::chrono::duration<double>(parsed - start).count(), 30.0);
}

TEST(Engine, WriteCreatesAMissingFileExactly) {
    const TempDir dir;
    const std::string path = dir.file("new.ini");
    Engine engine;
    ASSERT_TRUE(engine.write(path, "ColorPalette", "Palette0", "#123456"));
    EXPECT_EQ(get(path), "[ColorPalette]\r\nPalette0=#123456\r\n");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"new.ini"});
    EXPECT_EQ(engine.read(path, "colorpalette", "palette0", kFallback, 1024), "#123456");
    // A new file gets the usual bits: 0666 less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(status(path).st_mode & 07777, 0666 & ~mask);
}

TEST(Engine, WriteToTheLongestNamePossible) {
    const TempDir dir;
    const std::string name = "ColorPalette_" + repeat('a', 255 - 13 - 4) + ".ini";
    ASSERT_EQ(name.size(), 255u);
    Engine engine;
    ASSERT_TRUE(engine.write(dir.file(name), "s", "k", "1"));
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
    EXPECT_EQ(get(path), "; palette\n[ColorPalette]\nPalette0 = #FFFFFF \nPalette1=x\n\n");
    ASSERT_TRUE(engine.write(path, "ColorPalette", "Palette2", "y"));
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
    ASSERT_TRUE(engine.write(path, "S", "K", "v"));
    const struct stat after = status(path);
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
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    ASSERT_TRUE(engine.write(path, "s", "j", "3"));
    EXPECT_EQ(status(path).st_mode & 07777, 0604u);
    EXPECT_EQ(get(path), "[s]\nk=2\nj=3\n");
}

TEST(Engine, WriteToADirectoryPathFailsAndLeavesNothing) {
    const TempDir dir;
    const std::string path = dir.file("d.ini");
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    Engine engine;
    EXPECT_FALSE(engine.write(path, "s", "k", "v"));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_TRUE(std::filesystem::is_empty(path));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"d.ini"});
}

TEST(Engine, WriteIntoAMissingDirectoryFails) {
    const TempDir dir;
    Engine engine;
    EXPECT_FALSE(engine.write(dir.file("no/p.ini"), "s", "k", "v"));
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(Engine, WriteThatCannotBeWrittenBackIsRefused) {
    const TempDir dir;
    const std::string path = dir.file("p.ini");
    put(path, "[s]\nk=1\n");
    Engine engine;
    EXPECT_FALSE(engine.write(path, "s", "k", "a\r\nb"));
    EXPECT_FALSE(engine.write(path, "s", "a=b", "v"));
    EXPECT_FALSE(engine.write(path, "", "k", "v"));
    EXPECT_FALSE(engine.write("", "s", "k", "v"));
    EXPECT_EQ(get(path), "[s]\nk=1\n");
}

TEST(Engine, WriteIntoAReadOnlyDirectoryFailsAndLeavesTheFile) {
    const TempDir dir;
    if (!permissions_bind(dir)) {
        GTEST_SKIP() << "running with rights that permission bits do not stop (root?): a "
                        "read-only directory cannot be tested here; see the directory-path and "
                        "file-size-limit tests for failures that stop root as well";
    }
    const std::string sub = dir.file("ro");
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    const std::string path = sub + "/p.ini";
    put(path, "[s]\nk=1\n");
    ASSERT_EQ(::chmod(sub.c_str(), 0500), 0);
    Engine engine;
    EXPECT_EQ(engine.read(path, "s", "k", kFallback, 1024), "1");
    EXPECT_FALSE(engine.write(path, "s", "k", "2"));
    EXPECT_EQ(get(path), "[s]\nk=1\n");
    EXPECT_EQ(names_in(sub), std::set<std::string>{"p.ini"});
    EXPECT_EQ(engine.read(path, "s", "k", kFallback, 1024), "1");
}

TEST(Engine, WriteOfAnUnreadableFileFailsAndLeavesIt) {
    const TempDir dir;
    const std::string path = dir.file("p.ini");
    put(path, "[s]\nk=1\n");
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    const int probe = ::open(path.c_str(), O_RDONLY);
    if (probe >= 0) {
        ::close(probe);
        GTEST_SKIP() << "running with rights that permission bits do not stop (root?): an "
                        "unreadable file cannot be made here";
    }
    Engine engine;
    EXPECT_EQ(engine.read(path, "s", "k", kFallback, 1024), kFallback);
    EXPECT_FALSE(engine.write(path, "s", "k", "2"));
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(get(path), "[s]\nk=1\n");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"p.ini"});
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
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old_action), 0);
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit limit = old_limit;
    limit.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool written = engine.write(path, "s", "k", repeat('z', 10000));
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::sigaction(SIGXFSZ, &old_action, nullptr);

    EXPECT_FALSE(written);
    EXPECT_EQ(get(path), before);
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
    ASSERT_EQ(::symlink(dir.file("rel.ini").c_str(), dir.file("abs.ini").c_str()), 0);
    Engine engine;
    EXPECT_EQ(engine.read(dir.file("abs.ini"), "s", "k", kFallback, 1024), "1");

    ASSERT_TRUE(engine.write(dir.file("abs.ini"), "s", "k", "2"));
    ASSERT_TRUE(engine.write(dir.file("rel.ini"), "s", "j", "3"));
    EXPECT_EQ(get(target), "[s]\nk=2\nj=3\n");
    EXPECT_TRUE(S_ISLNK(status(dir.file("rel.ini")).st_mode));
    EXPECT_TRUE(S_ISLNK(status(dir.file("abs.ini")).st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("rel.ini")), "real/p.ini");
    EXPECT_EQ(status(target).st_mode & 07777, 0640u);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"abs.ini", "real", "rel.ini"}));
    EXPECT_EQ(names_in(dir.file("real")), std::set<std::string>{"p.ini"});
    EXPECT_EQ(engine.read(dir.file("abs.ini"), "s", "k", kFallback, 1024), "2");
    EXPECT_EQ(engine.read(target, "s", "j", kFallback, 1024), "3");
}

TEST(Engine, WriteThroughADanglingLinkCreatesItsTarget) {
    const TempDir dir;
    ASSERT_EQ(::symlink("target.ini", dir.file("link.ini").c_str()), 0);
    Engine engine;
    EXPECT_EQ(engine.read(dir.file("link.ini"), "s", "k", kFallback, 1024), kFallback);
    ASSERT_TRUE(engine.write(dir.file("link.ini"), "s", "k", "v"));
    EXPECT_EQ(get(dir.file("target.ini")), "[s]\r\nk=v\r\n");
    EXPECT_TRUE(S_ISLNK(status(dir.file("link.ini")).st_mode));
}

TEST(Engine, WriteThroughALinkLoopOrToADirectoryFails) {
    const TempDir dir;
    ASSERT_EQ(::symlink("b.ini", dir.file("a.ini").c_str()), 0);
    ASSERT_EQ(::symlink("a.ini", dir.file("b.ini").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("d").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("d", dir.file("d.ini").c_str()), 0);
    Engine engine;
    EXPECT_FALSE(engine.write(dir.file("a.ini"), "s", "k", "v"));
    EXPECT_FALSE(engine.write(dir.file("d.ini"), "s", "k", "v"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("d")));
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a.ini", "b.ini", "d", "d.ini"}));
}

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
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
    for (int child = 1; child <= 3; ++child) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Engine own;
            ::_exit(own.write(path, "s", "k", std::to_string(child)) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // Each write creates one temporary file and renames it over p.ini.
    std::vector<std::string> created;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (const char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len > 0) created.emplace_back(event->name);
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    ASSERT_EQ(created.size(), 3u);
    EXPECT_EQ(std::set<std::string>(created.begin(), created.end()).size(), 3u)
        << created[0] << " " << created[1] << " " << created[2];
    EXPECT_EQ(get(path), "[s]\r\nk=3\r\n");
}

}  // namespace
}  // namespace zephalin::profile
