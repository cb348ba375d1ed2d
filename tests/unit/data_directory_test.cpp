/*
 * Checks where choose_data_directory lets a copy of the program keep its files: beside itself, or
 * in a user directory that it makes and fills. Each test lays out a Places tree in a temporary
 * directory, passes its paths as DataPlaces together with a lambda that says whether the program
 * directory is writable, and then looks at the returned path and at the files on disk. Calling the
 * function again on the same tree plays a later start of the program. The write probe and the XDG
 * rules are tested by themselves.
 */
#include "platform/data_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/fake_platform.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace zephalin::platform {
namespace {

namespace fs = std::filesystem;

// Makes the missing parent directories too, so placing a file in the user directory also brings
// that directory into being. The stream is a temporary, closed at the end of its statement, so the
// text is on disk when this returns.
void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file gives nullopt and an empty one an empty string, so a test can compare the result
// directly with an optional expectation.
std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The order of the names is unspecified, so callers count or search them. Throws when the
// directory does not exist.
std::vector<std::string> names_in(const fs::path& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    return names;
}

// A program directory, an install tree beside it and a user directory, all in a temporary one.
struct Places {
    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order of their declaration.
    testing::TempDir root;
    fs::path program = fs::path(root.path()) / "bin";
    fs::path installed_table = fs::path(root.path()) / "share" / "zephalin" / "ColorName.ini";
    fs::path user = fs::path(root.path()) / "config" / "zephalin";

    // Only the program directory is made. The user directory is left out so that a test can tell
    // whether the code under test created it.
    Places() { fs::create_directories(program); }

    // Built from the members at each call, so a test may change `user` first. The installed table
    // appears twice: by itself, as the mark of an installed copy, and last in the list of tables
    // to seed from, where the program's own table comes first.
    DataPlaces data_places() const {
        return {program.string(),
                user.string(),
                installed_table.string(),
                {(program / "ColorName.ini").string(), installed_table.string()}};
    }
};

enum class Chosen { Program, User };

// A table given as nullopt is not written before the call; `user_table_after` as nullopt means
// that none may exist afterwards.
struct ChoiceCase {
    const char* name;
    bool program_writable;
    std::optional<std::string> program_table;    // ColorName.ini beside the program
    std::optional<std::string> installed_table;  // in the install tree: marks an installed copy
    std::optional<std::string> user_table;       // already in the user directory
    Chosen chosen;
    std::optional<std::string> user_table_after;
    friend void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }
};

class DataDirectoryChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DataDirectoryChoice, ChoosesAndSeeds) {
    const ChoiceCase& c = GetParam();
    Places places;
    if (c.program_table) write_file(places.program / "ColorName.ini", *c.program_table);
    if (c.installed_table) write_file(places.installed_table, *c.installed_table);
    if (c.user_table) write_file(places.user / "ColorName.ini", *c.user_table);

    const std::string chosen =
        choose_data_directory(places.data_places(), [&](const std::string& directory) {
            // The question of writing may be asked about the program directory alone.
            EXPECT_EQ(directory, places.program.string());
            return c.program_writable;
        });

    EXPECT_EQ(chosen, (c.chosen == Chosen::Program ? places.program : places.user).string());
    EXPECT_EQ(read_file(places.user / "ColorName.ini"), c.user_table_after);
    // Staying beside the program must not create the user directory as a side effect. A case that
    // put a table there made the directory itself, so it is left out.
    if (c.chosen == Chosen::Program && !c.user_table) {
        EXPECT_FALSE(fs::exists(places.user));
    }
    if (c.chosen == Chosen::User) {
        std::vector<std::string> names = names_in(places.user);
        std::erase(names, std::string(kMovedRecordFile));  // where a portable copy's move is kept
        // Beyond the move record there may be the table and nothing else, such as a leftover
        // temporary file. Listing the directory also proves that it was made, even where no table
        // was there to seed it.
        EXPECT_EQ(names.size(), c.user_table_after ? 1u : 0u);
    }
}

// The cases fix an order of precedence. A table in the install tree sends a copy with none beside
// it to the user directory even when its own is writable. Seeding takes "beside" before
// "installed", and a table the user already has, "edited", wins over both.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataDirectoryChoice,
    ::testing::Values(ChoiceCase{"PortableCopyKeepsItsFilesBesideItself", true, "[ColorName]\n",
                                 std::nullopt, std::nullopt, Chosen::Program, std::nullopt},
                      ChoiceCase{"UnwritableCopySeedsUserDirectoryFromItsOwnTable", false, "beside",
                                 std::nullopt, std::nullopt, Chosen::User, "beside"},
                      ChoiceCase{"InstalledCopySeedsFromTheInstallTree", false, std::nullopt,
                                 "installed", std::nullopt, Chosen::User, "installed"},
                      ChoiceCase{"ProgramTablePreferredToTheInstalledOne", false, "beside",
                                 "installed", std::nullopt, Chosen::User, "beside"},
                      ChoiceCase{"InstalledCopyAvoidsItsDirectoryEvenWhenWritable", true,
                                 std::nullopt, "installed", std::nullopt, Chosen::User,
                                 "installed"},
                      ChoiceCase{"UsersOwnTableIsNeverReplaced", false, "beside", "installed",
                                 "edited", Chosen::User, "edited"},
                      ChoiceCase{"NoShippedTableLeavesTheUserDirectoryEmpty", false, std::nullopt,
                                 std::nullopt, std::nullopt, Chosen::User, std::nullopt}),
    testing::case_name<ChoiceCase>);

TEST(DataDirectory, SeedsTheUserDirectoryOnlyOnce) {
    Places places;
    write_file(places.installed_table, "shipped");
    const auto unwritable = [](const std::string&) { return false; };

    ASSERT_EQ(choose_data_directory(places.data_places(), unwritable), places.user.string());
    // Stands for the user's edit between two starts; the second call must find the table there and
    // leave it.
    write_file(places.user / "ColorName.ini", "edited");
    ASSERT_EQ(choose_data_directory(places.data_places(), unwritable), places.user.string());

    EXPECT_EQ(read_file(places.user / "ColorName.ini"), "edited");
}

// Copying a file can carry its mode along, and a shipped table that is read-only would then give
// the user a table they cannot change. The source is cut down to owner-read, and the copy must
// still have the owner's write bit.
TEST(DataDirectory, UsersTableIsTheirsToEditEvenWhenTheShippedOneIsReadOnly) {
    Places places;
    write_file(places.installed_table, "shipped");
    fs::permissions(places.installed_table, fs::perms::owner_read, fs::perm_options::replace);

    choose_data_directory(places.data_places(), [](const std::string&) { return false; });

    EXPECT_EQ(read_file(places.user / "ColorName.ini"), "shipped");
    EXPECT_NE(fs::status(places.user / "ColorName.ini").permissions() & fs::perms::owner_write,
              fs::perms::none);
}

// Paths are UTF-8 whatever the system's code page.
TEST(DataDirectory, UserDirectoryIsNamedInUtf8) {
    Places places;
    write_file(places.installed_table, "shipped");
    DataPlaces data = places.data_places();
    data.user_directory = places.root.path() + "/Z\xC3\xA9phalin";

    EXPECT_EQ(choose_data_directory(data, [](const std::string&) { return false; }),
              data.user_directory);
    // The same name spelled in two ways: handed over as the bytes C3 A9 in a plain string, looked
    // up here through a u8 literal, which std::filesystem takes as UTF-8 on every system. If the
    // code read the bytes by the Windows code page, this lookup would find nothing.
    EXPECT_EQ(
        read_file(fs::path(places.root.path()) / fs::path(u8"Z\u00E9phalin") / "ColorName.ini"),
        "shipped");
}

TEST(DataDirectory, MakesTheWholeChainOfTheUserDirectory) {
    Places places;
    // Set before data_places() is called, which reads it. Neither "a" nor "b" exists, so making
    // only the last directory would fail.
    places.user = fs::path(places.root.path()) / "a" / "b" / "zephalin";

    EXPECT_EQ(choose_data_directory(places.data_places(), [](const std::string&) { return false; }),
              places.user.string());
    EXPECT_TRUE(fs::is_directory(places.user));
}

TEST(DataDirectory, FallsBackToTheProgramDirectoryWhenTheUserDirectoryCannotBeMade) {
    Places places;
    // Puts a plain file at "config", so that no directory can be made below it. The second set of
    // places has no user directory at all. Both end at the program directory, although it was
    // reported unwritable, because nothing else is left.
    write_file(places.user.parent_path(), "a file where a directory should be");
    DataPlaces without_user = places.data_places();
    without_user.user_directory.clear();
    const auto unwritable = [](const std::string&) { return false; };

    EXPECT_EQ(choose_data_directory(places.data_places(), unwritable), places.program.string());
    EXPECT_EQ(choose_data_directory(without_user, unwritable), places.program.string());
}

TEST(DataDirectory, NewUserDirectoryIsPrivateAndAnExistingOneKeepsItsMode) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows directories have no mode bits";
#endif
    const auto unwritable = [](const std::string&) { return false; };
    Places fresh;
    choose_data_directory(fresh.data_places(), unwritable);
    // The mask keeps the nine read, write and execute bits. A directory made with default rights
    // under the common umask 022 would show 0755 here, not 0700.
    EXPECT_EQ(fs::status(fresh.user).permissions() & fs::perms::all, fs::perms::owner_all);

    Places existing;
    fs::create_directories(existing.user);
    const fs::perms shared = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    // Set in a separate step because the umask cuts the mode a directory is created with. The
    // value is 0750, which differs from the private 0700, so any tightening of an existing
    // directory would show.
    fs::permissions(existing.user, shared);
    choose_data_directory(existing.data_places(), unwritable);
    EXPECT_EQ(fs::status(existing.user).permissions() & fs::perms::all, shared);
}

TEST(DataDirectory, ProbeMakesAFileAndLeavesNothingBehind) {
    const testing::TempDir directory;
    EXPECT_TRUE(can_create_files_in(directory.path()));
    EXPECT_TRUE(names_in(directory.path()).empty());
}

// A path that is a file and a path that does not exist must both give a plain false: an exception
// would fail the test as well.
TEST(DataDirectory, ProbeFailsWhereNoFileCanBeMade) {
    const testing::TempDir directory;
    directory.write("plain", "not a directory");
    EXPECT_FALSE(can_create_files_in(directory.file("plain")));
    EXPECT_FALSE(can_create_files_in(directory.file("missing")));
}

#ifndef _WIN32
TEST(DataDirectory, ProbeFailsInADirectoryWithoutWritePermission) {
    if (geteuid() == 0) GTEST_SKIP() << "root creates files regardless of mode bits";
    const testing::TempDir directory;
    fs::create_directory(directory.file("locked"));
    // Read and execute, 0500, still let the directory be listed and entered; only making files in
    // it is refused.
    fs::permissions(directory.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(can_create_files_in(directory.file("locked")));
    fs::permissions(directory.file("locked"), fs::perms::owner_all);
}
#endif

// A portable copy that had to move to the user directory: what it takes along and where it
// stays. Both directions of the flip: its directory becomes read-only, then writable again.
class DataDirectoryMove : public ::testing::Test {
  protected:
    // One start of the program. Nothing is carried from call to call except the files under
    // `places`, so whatever a later start knows of an earlier one it must have read from disk.
    std::string choose(bool program_writable) {
        return choose_data_directory(places.data_places(), [program_writable](const std::string&) {
            return program_writable;
        });
    }
    Places places;
};

// Palettes are known by name whatever the letter case, and each keeps its spelling in the copy:
// "colorpalette_Lower.INI" goes along, "notes.txt" does not.
TEST_F(DataDirectoryMove, TakesItsPalettesAlongAndStaysWhenItsDirectoryIsWritableAgain) {
    write_file(places.program / "ColorPalette.ini", "working");
    write_file(places.program / "ColorPalette_kept.ini", "kept");
    write_file(places.program / "colorpalette_Lower.INI", "lower");
    write_file(places.program / "ColorName.ini", "names");
    write_file(places.program / "notes.txt", "not a palette");
    // Has a palette's name but is a directory, so it must be passed over.
    fs::create_directory(places.program / "ColorPalette_dir.ini");

    ASSERT_EQ(choose(false), places.user.string());
    EXPECT_EQ(read_file(places.user / "ColorPalette.ini"), "working");
    EXPECT_EQ(read_file(places.user / "ColorPalette_kept.ini"), "kept");
    EXPECT_EQ(read_file(places.user / "colorpalette_Lower.INI"), "lower");
    EXPECT_FALSE(fs::exists(places.user / "notes.txt"));
    EXPECT_FALSE(fs::exists(places.user / "ColorPalette_dir.ini"));

    // Saved while the program directory was closed to writing, so it exists only here. Going back
    // once that directory is writable would hide it from the user, hence the same answer from
    // choose(true).
    write_file(places.user / "ColorPalette_meanwhile.ini", "saved while read-only");
    EXPECT_EQ(choose(true), places.user.string());
    EXPECT_EQ(read_file(places.user / "ColorPalette_meanwhile.ini"), "saved while read-only");
    EXPECT_EQ(read_file(places.program / "ColorPalette_kept.ini"), "kept") << "the originals stay";
}

// Where letter case counts, both spellings could lie side by side, and the content check alone
// would miss an added second file. So the listing is searched for the exact name as well.
TEST_F(DataDirectoryMove, NeverReplacesAPaletteTheUserDirectoryHasWhateverItsLetterCase) {
    write_file(places.program / "ColorPalette_kept.ini", "from the program directory");
    write_file(places.user / "colorpalette_KEPT.ini", "the user's own");

    ASSERT_EQ(choose(false), places.user.string());

    EXPECT_EQ(read_file(places.user / "colorpalette_KEPT.ini"), "the user's own");
    // By the names listed: on Windows the other spelling names the same file.
    const std::vector<std::string> names = names_in(places.user);
    EXPECT_EQ(std::count(names.begin(), names.end(), "ColorPalette_kept.ini"), 0);
}

// The original still lies in the program directory, so a start that copied whatever the user
// directory lacks would bring the deleted palette back. The copying has to happen once, at the
// move.
TEST_F(DataDirectoryMove, APaletteDeletedAfterTheMoveStaysDeleted) {
    write_file(places.program / "ColorPalette_old.ini", "old");
    ASSERT_EQ(choose(false), places.user.string());
    fs::remove(places.user / "ColorPalette_old.ini");

    EXPECT_EQ(choose(false), places.user.string());
    EXPECT_FALSE(fs::exists(places.user / "ColorPalette_old.ini"));
}

// Two portable copies, say one on a stick, that each had to move into the same user directory.
TEST_F(DataDirectoryMove, EachCopyThatMovedIntoOneDirectoryStaysThere) {
    DataPlaces stick = places.data_places();
    stick.program_directory = (fs::path(places.root.path()) / "stick").string();
    fs::create_directory(stick.program_directory);
    write_file(places.program / "ColorPalette_a.ini", "a");
    write_file(fs::path(stick.program_directory) / "ColorPalette_b.ini", "b");
    // Makes a probe with a fixed answer. The inner lambda holds `yes` by value, since the outer
    // call has ended by the time it runs.
    const auto writable = [](bool yes) { return [yes](const std::string&) { return yes; }; };
    ASSERT_EQ(choose(false), places.user.string());
    ASSERT_EQ(choose_data_directory(stick, writable(false)), places.user.string());

    // Asked only after both copies have moved, so that the second move would be caught if it wiped
    // out the trace of the first.
    EXPECT_EQ(choose(true), places.user.string());
    EXPECT_EQ(choose_data_directory(stick, writable(true)), places.user.string());
    EXPECT_EQ(read_file(places.user / "ColorPalette_a.ini"), "a");
    EXPECT_EQ(read_file(places.user / "ColorPalette_b.ini"), "b");
}

// Another copy's move, or an installed copy's palettes, do not pull a portable copy away.
TEST_F(DataDirectoryMove, ACopyThatNeverMovedKeepsToItsOwnWritableDirectory) {
    write_file(places.user / "ColorPalette_theirs.ini", "theirs");
    // A record that names some other directory. Neither it nor the palette beside it may count as
    // this copy's own move.
    write_file(places.user / "Zephalin.moved", "/somewhere/else\n");

    EXPECT_EQ(choose(true), places.program.string());
    EXPECT_FALSE(fs::exists(places.program / "ColorPalette_theirs.ini"));
}

struct XdgCase {
    const char* name;
    const char* xdg_config_home;
    const char* home;
    const char* expected;
    friend void PrintTo(const XdgCase& c, std::ostream* out) { *out << c.name; }
};

class XdgUserDirectory : public ::testing::TestWithParam<XdgCase> {};

TEST_P(XdgUserDirectory, FollowsTheBaseDirectoryRules) {
    const XdgCase& c = GetParam();
    EXPECT_EQ(xdg_user_directory(c.xdg_config_home, c.home), c.expected);
}

// An absolute config home wins, with trailing slashes dropped: "/srv/conf//" gives
// "/srv/conf/zephalin", and "/" gives "/zephalin" with a single slash. Anything else, "~/conf"
// included, is passed over for ".config" under the home. That must be absolute too, so "home/ana"
// gives an empty result, which choose_data_directory answers with the program directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, XdgUserDirectory,
    ::testing::Values(
        XdgCase{"ConfigHomeGiven", "/srv/conf", "/home/ana", "/srv/conf/zephalin"},
        XdgCase{"TrailingSlashesDropped", "/srv/conf//", "/home/ana", "/srv/conf/zephalin"},
        XdgCase{"ConfigHomeIsTheRoot", "/", "/home/ana", "/zephalin"},
        XdgCase{"EmptyConfigHomeMeansHome", "", "/home/ana", "/home/ana/.config/zephalin"},
        XdgCase{"RelativeConfigHomeIgnored", "conf", "/home/ana", "/home/ana/.config/zephalin"},
        XdgCase{"TildeIsNotExpanded", "~/conf", "/home/ana/", "/home/ana/.config/zephalin"},
        XdgCase{"NoHomeNoDirectory", "", "", ""},
        XdgCase{"RelativeHomeRefused", "conf", "home/ana", ""}),
    testing::case_name<XdgCase>);

}  // namespace
}  // namespace zephalin::platform
