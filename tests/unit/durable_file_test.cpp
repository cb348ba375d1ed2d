// The durable file layer's own rules beside what the profile engine's tests show of it: files
// put only where nothing is, and the temporary files of killed writers swept away.
#include "platform/durable_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace zephalin::durable {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// One minute in nanoseconds, the unit of now_ns() and age_ns.
constexpr std::int64_t kMinute = 60'000'000'000;

// Counts the names in the directory itself; a link counts as one entry, even when its target is
// missing.
std::size_t entries(const TempDir& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}));
}

TEST(Create, PutsAFileOnlyWhereNothingIs) {
    const TempDir dir;
    EXPECT_TRUE(create(dir.file("new.ini"), "made"));
    EXPECT_EQ(dir.read("new.ini"), "made");
    // A taken name is a plain refusal: the result is false and the first content stays.
    EXPECT_FALSE(create(dir.file("new.ini"), "again"));
    EXPECT_EQ(dir.read("new.ini"), "made");
    // A link to nothing still takes the name, although fs::exists would follow it and say no.
    // create must refuse it and must not make the link's target either.
    ASSERT_EQ(::symlink("nowhere.ini", dir.file("dangling.ini").c_str()), 0);
    EXPECT_FALSE(create(dir.file("dangling.ini"), "through"));
    EXPECT_FALSE(fs::exists(dir.file("nowhere.ini")));
    // The two are new.ini and the link.
    EXPECT_EQ(entries(dir), 2u) << "no temporary file is left behind";
}

enum class Kind { kRegular, kDirectory, kLink };

// The defaults describe an hour-old regular file of one's own that is kept, so a short row in the
// table needs only the name that spares it.
struct Leftover {
    const char* name;
    std::string file;
    Kind kind = Kind::kRegular;
    std::int64_t age_ns = 60 * kMinute;
    bool others = false;  // another user's
    bool removed = false;
};

// Lets googletest show a case by its name instead of its bytes.
void PrintTo(const Leftover& c, std::ostream* out) {
    *out << c.name;
}

class StaleTemporaries : public ::testing::TestWithParam<Leftover> {};

TEST_P(StaleTemporaries, OnlyOldRegularFilesOfOnesOwnGo) {
    const Leftover& c = GetParam();
    const TempDir dir;
    const std::string path = dir.file(c.file);
    switch (c.kind) {
        case Kind::kRegular:
            dir.write(c.file, "[ColorPalette]\r\n");
            break;
        case Kind::kDirectory:
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            break;
        case Kind::kLink:
            dir.write("target", "kept");
            ASSERT_EQ(::symlink("target", path.c_str()), 0);
            break;
    }
    // lchown changes the entry itself and does not follow a link. Without the right to do it the
    // case proves nothing, so it is skipped.
    if (c.others && ::lchown(path.c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    // Set once the entry has been made, because creating it stamps it with the present. The age is
    // split into whole seconds and the nanoseconds left over, for both access and modification
    // time.
    const std::int64_t stamp = now_ns() - c.age_ns;
    const timespec times[2] = {{stamp / 1'000'000'000, stamp % 1'000'000'000},
                               {stamp / 1'000'000'000, stamp % 1'000'000'000}};
    // Ages a link itself; following it would age the target and leave the link looking new.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    // The limit is ten minutes: the rows of 60 minutes are old enough to go, the one of a single
    // minute is not.
    EXPECT_EQ(remove_stale_temporaries(dir.path(), 10 * kMinute), c.removed ? 1u : 0u);
    // symlink_status looks at the entry and not at what a link points to.
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), !c.removed);
    if (c.kind == Kind::kLink) {
        EXPECT_EQ(dir.read("target"), "kept");
    }
}

// A name qualifies with a leading dot and ".tmp-" followed by ten digits or small letters. Nine
// characters, a capital or a missing dot spare the file, whatever its age. The part before ".tmp-"
// may be long and need not end in ".ini".
const Leftover kLeftovers[] = {
    {"OfAPalette", ".ColorPalette.ini.tmp-0123456789", Kind::kRegular, 60 * kMinute, false, true},
    {"OfALongName", ".ColorPalette_" + std::string(50, 'n') + ".tmp-abcdefghij", Kind::kRegular,
     60 * kMinute, false, true},
    {"WrittenAMinuteAgo", ".ColorPalette.ini.tmp-0123456789", Kind::kRegular, kMinute},
    {"ShortRandomPart", ".ColorPalette.ini.tmp-012345678"},
    {"CapitalsInTheRandomPart", ".ColorPalette.ini.tmp-012345678A"},
    {"NotHidden", "ColorPalette.ini.tmp-0123456789"},
    {"ADirectory", ".ColorPalette.ini.tmp-0123456789", Kind::kDirectory},
    {"ALink", ".ColorPalette.ini.tmp-0123456789", Kind::kLink},
    {"AnotherUsers", ".ColorPalette.ini.tmp-0123456789", Kind::kRegular, 60 * kMinute, true},
};

INSTANTIATE_TEST_SUITE_P(Durable, StaleTemporaries, ::testing::ValuesIn(kLeftovers),
                         testing::case_name<Leftover>);

}  // namespace
}  // namespace zephalin::durable
