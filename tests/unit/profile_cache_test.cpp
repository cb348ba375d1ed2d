// The engine's cache over a file layer whose clock and time stamps the test sets: edits that
// keep every stamp, stamps from a coarse clock, and stamps in the future.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/profile/profile_engine.h"

namespace zephalin::profile {
namespace {

constexpr std::string_view kFallback = "未設定";
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSecond = 1'000 * kMs;
constexpr std::int64_t kStamp = 1'700'000'000 * kSecond + 123 * kMs;  // a file's time

// Files in memory. An edit made with `edit` keeps the file's identity, as an edit within one
// tick of a coarse clock does.
class ScriptedFiles final : public FileSystem {
  public:
    struct File {
        std::string bytes;
        Identity id;
    };

    std::int64_t now = kStamp;
    std::map<std::string, File, std::less<>> files;
    std::map<std::string, int, std::less<>> loads_of;
    int loads = 0;
    std::size_t piece_size = std::string::npos;  // how much of a file each piece holds
    bool fail_replacing = false;  // as on a full disk: the new file cannot be written

    // A modification time set back by hand leaves the change time at `stamp`.
    void put(const std::string& path, std::string bytes, std::int64_t stamp, bool coarse,
             std::int64_t set_back = 0) {
        File& f = files[path];
        f.bytes = std::move(bytes);
        f.id = Identity{1, ++inodes_, f.bytes.size(), stamp - set_back, stamp, coarse};
    }
    void edit(const std::string& path, std::string bytes) {
        ASSERT_EQ(bytes.size(), files.at(path).bytes.size());
        files.at(path).bytes = std::move(bytes);
    }

    std::int64_t now_ns() override { return now; }
    Found stat(std::string_view path, Identity& id) override {
        const auto it = files.find(path);
        if (it == files.end()) return Found::kMissing;
        id = it->second.id;
        return Found::kFile;
    }
    Found load(std::string_view path, Identity& id, const Pieces& pieces) override {
        ++loads;
        ++loads_of[std::string(path)];
        const auto it = files.find(path);
        if (it == files.end()) return Found::kMissing;
        id = it->second.id;
        const std::string_view bytes = it->second.bytes;
        for (std::size_t at = 0; at < bytes.size(); at += piece_size) {
            pieces(bytes.substr(at, piece_size));
        }
        return Found::kFile;
    }
    Rewritten rewrite(std::string_view path, const Change& change, std::string& updated,
                      Identity& written) override {
        const auto it = files.find(path);
        const std::string old = it == files.end() ? std::string() : it->second.bytes;
        if (!change(old, updated) || fail_replacing) return Rewritten::kFailed;
        put(std::string(path), updated, now, false);
        written = files.at(std::string(path)).id;
        return Rewritten::kWritten;
    }

  private:
    std::uint64_t inodes_ = 0;
};

struct RacyCase {
    const char* what;
    std::int64_t stamp;
    bool coarse;
    std::int64_t read_at;  // when the file is first read and then edited
    std::int64_t settled;  // a moment when the stamp is no longer recent
    std::int64_t modified_set_back = 0;
};

std::ostream& operator<<(std::ostream& os, const RacyCase& c) {
    return os << c.what;
}

const RacyCase kRacyCases[] = {
    {"fine stamp, read at once", kStamp, false, kStamp + 1 * kMs, kStamp + 150 * kMs},
    {"fine stamp, read 90 ms later", kStamp, false, kStamp + 90 * kMs, kStamp + 150 * kMs},
    {"coarse stamp, read 1.5 s later", 1'700'000'000 * kSecond, true,
     1'700'000'000 * kSecond + 1'500 * kMs, 1'700'000'000 * kSecond + 2'500 * kMs},
    {"stamp just ahead of the clock", kStamp + 30 * kMs, false, kStamp, kStamp + 200 * kMs},
    {"modified stamp set back a day", kStamp, false, kStamp + 1 * kMs, kStamp + 150 * kMs,
     86'400 * kSecond},
};

class RacyFile : public ::testing::TestWithParam<RacyCase> {};

// While the stamp is recent, an edit that keeps every stamp and the size is seen; once the
// clock has passed it, one read confirms the bytes and later reads cost no more than a stat.
TEST_P(RacyFile, EditsAreSeenUntilTheStampSettles) {
    const RacyCase& c = GetParam();
    ScriptedFiles files;
    files.put("p.ini", "[s]\nk=aaaa\n", c.stamp, c.coarse, c.modified_set_back);
    Engine engine(files);
    files.now = c.read_at;
    EXPECT_EQ(engine.read("p.ini", "s", "k", kFallback, 1024), "aaaa");
    files.edit("p.ini", "[s]\nk=bbbb\n");
    EXPECT_EQ(engine.read("p.ini", "s", "k", kFallback, 1024), "bbbb");

    files.now = c.settled;
    EXPECT_EQ(engine.read("p.ini", "s", "k", kFallback, 1024), "bbbb");
    const int loads = files.loads;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(engine.read("p.ini", "s", "k", kFallback, 1024), "bbbb");
    EXPECT_EQ(files.loads, loads);
}

INSTANTIATE_TEST_SUITE_P(Profile, RacyFile, ::testing::ValuesIn(kRacyCases));

struct SettledCase {
    const char* what;
    std::int64_t stamp_from_now;
};

std::ostream& operator<<(std::ostream& os, const SettledCase& c) {
    return os << c.what;
}

const SettledCase kSettledCases[] = {
    {"an old stamp", -10 * kSecond},
    {"a stamp an hour ahead", 3'600 * kSecond},
    {"a stamp years ahead", std::int64_t{5} * 365 * 86'400 * kSecond},
};

class SettledFile : public ::testing::TestWithParam<SettledCase> {};

// Parsed once; its bytes are not read again while its identity holds.
TEST_P(SettledFile, IsReadOnce) {
    ScriptedFiles files;
    files.put("p.ini", "[s]\nk=v\n", kStamp + GetParam().stamp_from_now, false);
    Engine engine(files);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(engine.read("p.ini", "s", "k", kFallback, 1024), "v");
    EXPECT_EQ(files.loads, 1);
}

INSTANTIATE_TEST_SUITE_P(Profile, SettledFile, ::testing::ValuesIn(kSettledCases));

// A save that cannot replace its file changes nothing a later read sees.
TEST(Cache, AFailedReplacementLeavesWhatIsReadAsTheFileIs) {
    ScriptedFiles files;
    files.now = kStamp + 10 * kSecond;
    files.put("p.ini", "[ColorPalette]\nPalette0=1\nPalette1=2\n", kStamp, false);
    Engine engine(files);
    EXPECT_EQ(engine.read("p.ini", "ColorPalette", "Palette0", kFallback, 1024), "1");
    files.fail_replacing = true;
    const Entry save[] = {{"ColorPalette", "Palette0", "7"}, {"ColorPalette", "Palette1", "8"}};
    EXPECT_FALSE(engine.write("p.ini", save));
    EXPECT_EQ(engine.read("p.ini", "ColorPalette", "Palette0", kFallback, 1024), "1");
    EXPECT_EQ(engine.read("p.ini", "ColorPalette", "Palette1", kFallback, 1024), "2");
    files.fail_replacing = false;
    EXPECT_TRUE(engine.write("p.ini", save));
    EXPECT_EQ(engine.read("p.ini", "ColorPalette", "Palette1", kFallback, 1024), "8");
    EXPECT_EQ(files.files.at("p.ini").bytes, "[ColorPalette]\nPalette0=7\nPalette1=8\n");
}

// Reading palettes never pushes the name table out, and it is not read again while it stands.
TEST(Cache, ANameTableKeepsASlotOfItsOwn) {
    ScriptedFiles files;
    files.now = kStamp + 10 * kSecond;
    files.put("ColorName.ini", "[ColorName]\n#ff0000=red\n#00ff00=lime\n", kStamp, false);
    for (int i = 0; i < 6; ++i) {
        files.put("ColorPalette_" + std::to_string(i) + ".ini",
                  "[ColorPalette]\nPalette0=" + std::to_string(i) + "\n", kStamp, false);
    }
    Engine engine(files);
    EXPECT_EQ(engine.read("ColorName.ini", "ColorName", "#FF0000", kFallback, 1024), "red");
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(engine.read("ColorPalette_" + std::to_string(i) + ".ini", "ColorPalette",
                                  "Palette0", kFallback, 1024),
                      std::to_string(i));
        }
    }
    EXPECT_EQ(engine.read("ColorName.ini", "ColorName", "#00FF00", kFallback, 1024), "lime");
    EXPECT_EQ(files.loads_of["ColorName.ini"], 1);
    EXPECT_EQ(engine.cached_files(), Engine::kMaxCached + 1);
}

// A file that another program replaces whole, between two versions of it, each time the
// engine has read it.
class SwappingFile final : public FileSystem {
  public:
    std::string versions[2];
    int current = 0;

    std::int64_t now_ns() override { return kStamp + 10 * kSecond; }
    Found stat(std::string_view, Identity& id) override {
        id = identity(current);
        return Found::kFile;
    }
    Found load(std::string_view, Identity& id, const Pieces& pieces) override {
        id = identity(current);
        pieces(versions[current]);
        current = 1 - current;
        return Found::kFile;
    }
    Rewritten rewrite(std::string_view, const Change&, std::string&, Identity&) override {
        return Rewritten::kFailed;
    }

  private:
    Identity identity(int version) const {
        const std::uint64_t inode = version == 0 ? 1 : 2;
        return Identity{1, inode, versions[version].size(), kStamp, kStamp, false};
    }
};

TEST(Snapshot, SeveralKeysAreReadFromOneStateOfTheFile) {
    SwappingFile files;
    std::vector<std::string> keys;
    for (int version = 0; version < 2; ++version) {
        files.versions[version] = "[ColorPalette]\r\n";
        for (int slot = 0; slot < 32; ++slot) {
            if (version == 0) keys.push_back("Palette" + std::to_string(slot));
            files.versions[version] +=
                keys[static_cast<std::size_t>(slot)] + "=" + std::to_string(version) + "\r\n";
        }
    }
    Engine engine(files);
    for (int round = 0; round < 4; ++round) {
        const std::vector<std::string> values =
            engine.read("p.ini", "ColorPalette", keys, kFallback, 1024);
        ASSERT_EQ(values.size(), keys.size());
        EXPECT_EQ(std::count(values.begin(), values.end(), values.front()), 32) << round;
    }
}

// A file given in pieces of any size (a line end split in two, a colour key cut anywhere) is
// read as the text rules read it whole; colour keys and the rest alike.
TEST(Cache, ReadsAsTheTextRulesInPiecesOfAnySize) {
    const std::string text =
        "\xEF\xBB\xBF; names\r\n#000001=before any section\r\n[ColorName]\r\n#FF0000 = \"red\" "
        "\r\n#ff0000=second\r\n#00ff00=lime\r#0000FF=blue\n#12345=short\n#1234567=long\n"
        "#abcdeg=not hex\nplain=text\n[colorname]\n#ABCDEF=later section\n[Other]\r\n"
        "#ff0000=other red\r\r\n#abcdef=\n[ColorName ]\n#FFFFFF=white";
    const std::string queries[][2] = {
        {"ColorName", "#ff0000"}, {"colorname", "#FF0000"}, {"ColorName", "#00FF00"},
        {"ColorName", "#0000ff"}, {"ColorName", "#12345"},  {"ColorName", "#1234567"},
        {"ColorName", "#ABCDEG"}, {"ColorName", "plain"},   {"ColorName", "#abcdef"},
        {"Other", "#FF0000"},     {"Other", "#ABCDEF"},     {"ColorName", "#000001"},
        {"ColorName", "#ffffff"}, {"Missing", "#ff0000"},
    };
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::string::npos}) {
        ScriptedFiles files;
        files.now = kStamp + 10 * kSecond;
        files.piece_size = piece;
        files.put("n.ini", text, kStamp, false);
        Engine engine(files);
        for (const auto& [section, key] : queries) {
            EXPECT_EQ(engine.read("n.ini", section, key, kFallback, 1024),
                      read_value(text, section, key, kFallback, 1024))
                << section << "/" << key << " in pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace zephalin::profile
