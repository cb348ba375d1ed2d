// What stands at a palette's path need not be a regular file the user may write. The program
// must neither hang on it nor replace it, and it must still end when asked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"
#include "tests/e2e/palette_file.h"
#include "tests/e2e/palette_list.h"
#include "tests/support/case_name.h"
#include "tests/support/text.h"

namespace zephalin::e2e {
namespace {

namespace fs = std::filesystem;
using testing::lines_of;
using testing::read_text_file;

constexpr Rgb kCrimson{200, 30, 40};
// Crimson, as the palette file holds it.
constexpr const char* kCrimsonValue = "2629320";
constexpr const char* kWorking = "ColorPalette.ini";
// The part after the underscore is the name that the test types into the combo box before it
// presses Save.
constexpr const char* kSaved = "ColorPalette_Piped.ini";

// The unprivileged account every Debian system has.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

enum class Kind { fifo, directory, link_to_null, dangling_link, read_only };
enum class Ending { close, sigterm };
enum class User { tester, ordinary };

// The path is relative to the program's directory. The last two fields have defaults, so a row of
// the table names them only when it differs from a normal close by the tester.
struct KindCase {
    const char* name;
    Kind kind;
    const char* at;  // the palette file it stands in for
    Ending ending = Ending::close;
    User user = User::tester;
};

void PrintTo(const KindCase& c, std::ostream* out) {
    *out << c.name;
}

// Samples two pixels in from the swatch's corner, to stay clear of its edge.
Rgb first_swatch(const Program& program) {
    return program.screenshot().at(px(layout::Label_Palette(0)).inset(2).origin());
}

// The program as another user, where the test can make it so.
class OrdinaryUserTest : public DesktopTest {
  protected:
    // The program as uid 65534 with a home of its own, in a program directory it owns and may
    // write, so that only the file's own permission bits stand in the way.
    void run_as_ordinary_user() {
        // GTEST_SKIP returns only from this function, so the test body has to look at IsSkipped()
        // after the call.
        if (geteuid() != 0) {
            GTEST_SKIP() << "only root can run the program as another user";
        }
        Launch as_nobody = Launch::from_environment();
        const fs::path home = temp->file("home");
        fs::create_directory(home);
        // Put in front of any launcher already configured, so that the launcher runs as the
        // ordinary user too. The XDG variables are removed because they could still point into the
        // tester's own directories, which this user may not be able to use.
        as_nobody.launcher.insert(
            as_nobody.launcher.begin(),
            {"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNogroup),
             "--clear-groups", "env", "-u", "XDG_RUNTIME_DIR", "-u", "XDG_CONFIG_HOME", "-u",
             "XDG_DATA_HOME", "HOME=" + home.string()});
        // Works in the same program directory as the object it replaces, so files already put
        // there stay in use. Only the way of launching changes.
        program = std::make_unique<Program>(program->dir(), temp->path(), as_nobody);
        // mkdtemp's 0700 would keep the user out of the test's directory.
        fs::permissions(temp->path(), fs::perms::others_exec, fs::perm_options::add);
        // Not recursive: only the two directories change hands. Owning the directory, the user
        // could replace a file there that it cannot write, and the test must catch exactly that.
        for (const fs::path& own : {program->dir(), home})
            ASSERT_EQ(chown(own.c_str(), kNobody, kNogroup), 0) << own;
    }
};

class FileKindTest : public OrdinaryUserTest, public ::testing::WithParamInterface<KindCase> {
  protected:
    fs::path at() const { return program->dir() / GetParam().at; }
    // In a directory that exists: a write that followed the link could create it.
    fs::path dangling_target() const { return temp->file("elsewhere.ini"); }

    // Runs before the launch, so the program finds the odd file on its first read. For the
    // ordinary user it runs after run_as_ordinary_user, so the read-only file still belongs to
    // root.
    void make_kind() {
        const fs::path path = at();
        switch (GetParam().kind) {
            case Kind::fifo:
                // Opening a FIFO normally blocks until some process opens the other end, and here
                // nobody does. That is how a careless read or write would hang the program.
                ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
                break;
            case Kind::directory:
                fs::create_directory(path);
                break;
            case Kind::link_to_null:
                // Writing through the link loses the data harmlessly, whereas renaming a new file
                // over the path would destroy the link; the checks after the exit tell the two
                // apart.
                fs::create_symlink(temp->null_device(), path);
                break;
            case Kind::dangling_link:
                fs::create_symlink(dangling_target(), path);
                break;
            case Kind::read_only:
                // The content goes in while the file is still writable; the permissions are then
                // replaced by 0444.
                program->write_file(GetParam().at, partial_palette(kCrimsonValue));
                fs::permissions(
                    path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                break;
        }
    }
};

TEST_P(FileKindTest, NeitherHangsNorReplacesIt) {
    const KindCase& c = GetParam();
    if (program->is_wine() && c.user == User::ordinary) {
        GTEST_SKIP() << "Wine refuses a prefix that another user owns, and Windows judges a "
                        "read-only file by its attribute, the same for every user";
    }
    if (program->is_wine() && c.ending == Ending::sigterm) {
        GTEST_SKIP() << "signals are not a Windows program's; Wine handles them";
    }
    if (program->is_wine() && c.kind == Kind::dangling_link) {
        GTEST_SKIP() << "Wine shows a Windows program no link, only what a link points to, and "
                        "nothing at all for a dangling one: there is no link to keep";
    }
    if (c.user == User::ordinary) {
        ASSERT_NO_FATAL_FAILURE(run_as_ordinary_user());
        // Without this the test would go on after the skip and run the program as root.
        if (IsSkipped()) return;
    }
    const bool working = std::string(c.at) == kWorking;
    // When the odd file stands at a saved palette's path, the working palette is an ordinary file.
    // It gives the program known swatches, which must survive the refused Save.
    if (!working) program->write_file(kWorking, partial_palette(kCrimsonValue));
    ASSERT_NO_FATAL_FAILURE(make_kind());
    // Taken only for the regular file, since reading a FIFO without a writer would block the test
    // itself.
    const std::string before = c.kind == Kind::read_only ? read_text_file(at()) : "";

    ASSERT_NO_FATAL_FAILURE(launch());
    // Crimson is expected only where a readable working palette holds it: the read-only file, or
    // the ordinary one beside a saved palette. The other kinds supply no colour to look for.
    if (c.kind == Kind::read_only || !working) {
        EXPECT_TRUE(eventually([&] { return first_swatch(*program) == kCrimson; }))
            << "the first swatch shows " << first_swatch(*program);
    }
    if (!working) {
        // Saving under the FIFO's name must be refused at once, the swatches kept.
        const Rect field = px(layout::Combo_Pallette);
        ASSERT_NO_FATAL_FAILURE(
            click_and_release(*program, *desktop, {field.x + 10, field.y + field.height / 2}));
        type_text(*desktop, "Piped");
        ASSERT_NO_FATAL_FAILURE(
            click_and_release(*program, *desktop, px(layout::Label_Save).center()));
    }
    if (c.ending == Ending::sigterm) {
        program->signal(SIGTERM);
    } else {
        ASSERT_TRUE(program->close_via_wm()) << program->describe();
    }
    const std::optional<ExitStatus> status = program->wait_for_exit();
    // A program stuck on the FIFO shows up here, as a wait that ends without a status.
    ASSERT_TRUE(status) << "still running; " << program->describe();
    // Being unable to save the palette must not turn a requested end into an error status.
    EXPECT_EQ(*status, ExitStatus::exited_with(0)) << program->describe();

    const fs::path path = at();
    switch (c.kind) {
        case Kind::fifo:
            // symlink_status looks at the path itself without following a link, so something else
            // put in its place is noticed.
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status(path))) << path;
            break;
        case Kind::directory:
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(path))) << path;
            // Also catches a file that the program might have left inside the directory.
            EXPECT_TRUE(fs::is_empty(path)) << path;
            break;
        case Kind::link_to_null:
            ASSERT_TRUE(fs::is_symlink(path)) << path << " was replaced";
            EXPECT_EQ(fs::read_symlink(path), temp->null_device());
            // This call follows the link, so it checks the device behind it, while the two lines
            // above check the link.
            EXPECT_TRUE(fs::is_character_file(path)) << path << "'s device was replaced";
            break;
        case Kind::dangling_link:
            ASSERT_TRUE(fs::is_symlink(path)) << path << " was replaced";
            EXPECT_EQ(fs::read_symlink(path), dangling_target());
            // Nothing may have been created at the target, not even another link.
            EXPECT_FALSE(fs::exists(fs::symlink_status(dangling_target())));
            break;
        case Kind::read_only:
            // When the tester is root, the kernel does not enforce the permission bits, so the
            // file stays unchanged only if the program heeds them itself. The mode is compared
            // too, because a replacement could carry the same text with other permissions.
            EXPECT_EQ(read_text_file(path), before);
            EXPECT_EQ(fs::status(path).permissions(),
                      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            break;
    }
    // The swatches outlived the refused Save, and the close wrote them as ever.
    if (!working) {
        // The file began with only part of the palette, so the whole one shows that the close
        // really wrote it.
        EXPECT_EQ(lines_of(read_text_file(program->dir() / kWorking)), whole_palette(kCrimsonValue))
            << program->describe();
    }
}

// The FIFO appears in three rows, since it can block at the working palette's path on a close or
// on SIGTERM, and at a saved palette's path during Save.
const KindCase kKinds[] = {
    {"FifoAsWorkingPalette", Kind::fifo, kWorking},
    {"FifoAsWorkingPaletteEndedBySigterm", Kind::fifo, kWorking, Ending::sigterm},
    {"FifoAsSavedPalette", Kind::fifo, kSaved},
    {"Directory", Kind::directory, kWorking},
    {"LinkToDevNull", Kind::link_to_null, kWorking},
    {"DanglingLink", Kind::dangling_link, kWorking},
    {"ReadOnlyFile", Kind::read_only, kWorking},
    {"ReadOnlyFileOfAnOrdinaryUser", Kind::read_only, kWorking, Ending::close, User::ordinary},
};

INSTANTIATE_TEST_SUITE_P(Kinds, FileKindTest, ::testing::ValuesIn(kKinds),
                         testing::case_name<KindCase>);

// A working palette that is a symbolic link is written through only when the link, the
// directory it stands in and its target all belong to the user running the program: else
// whoever planted the link would choose the file that a copy run by root writes.
enum class Owner { runner, other };

struct LinkCase {
    const char* name;
    User user;        // who runs the program
    Owner directory;  // of the program directory, where the link stands
    Owner link;
    Owner target;  // and of the target's directory
    bool target_exists;
    bool written;
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.name;
}

// A system file's look, so that a write into it would show.
constexpr const char* kSystemText = "root:x:0:0:root:/root:/bin/sh\n";

class LinkRuleTest : public OrdinaryUserTest, public ::testing::WithParamInterface<LinkCase> {
  protected:
    fs::path link() const { return program->dir() / kWorking; }
    fs::path target() const { return temp->file("elsewhere") + "/target.ini"; }

    // The uid of the one who runs the program, and of the other user.
    uid_t uid_of(Owner owner) const {
        const bool runner_is_root = GetParam().user == User::tester;
        return (owner == Owner::runner) == runner_is_root ? 0 : kNobody;
    }

    void give(const fs::path& path, Owner owner) const {
        const uid_t uid = uid_of(owner);
        ASSERT_EQ(lchown(path.c_str(), uid, uid == 0 ? 0 : kNogroup), 0) << path;
    }

    void make_link() {
        const LinkCase& c = GetParam();
        fs::create_directory(target().parent_path());
        ASSERT_NO_FATAL_FAILURE(give(target().parent_path(), c.target));
        if (c.target_exists) {
            std::ofstream(target(), std::ios::binary)
                << (c.written ? partial_palette(kCrimsonValue) : std::string(kSystemText));
            ASSERT_NO_FATAL_FAILURE(give(target(), c.target));
        }
        fs::create_symlink(target(), link());
        ASSERT_NO_FATAL_FAILURE(give(link(), c.link));
        ASSERT_NO_FATAL_FAILURE(give(program->dir(), c.directory));
    }
};

TEST_P(LinkRuleTest, WritesThroughOnlyALinkOfTheRunnersOwn) {
    const LinkCase& c = GetParam();
    if (program->is_wine()) {
        GTEST_SKIP() << "Wine shows a Windows program no link, only what a link points to";
    }
    if (geteuid() != 0) GTEST_SKIP() << "only root can make files of two users";
    if (c.user == User::ordinary) {
        ASSERT_NO_FATAL_FAILURE(run_as_ordinary_user());
    } else {
        // The other user's directories must be open to root's test as they are to root.
        fs::permissions(temp->path(), fs::perms::others_exec, fs::perm_options::add);
    }
    ASSERT_NO_FATAL_FAILURE(make_link());
    const std::string before = c.target_exists ? read_text_file(target()) : "";

    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(program->close_via_wm()) << program->describe();
    const std::optional<ExitStatus> status = program->wait_for_exit();
    ASSERT_TRUE(status) << "still running; " << program->describe();
    EXPECT_EQ(*status, ExitStatus::exited_with(0)) << program->describe();

    ASSERT_TRUE(fs::is_symlink(link())) << link() << " was replaced";
    EXPECT_EQ(fs::read_symlink(link()), target());
    if (c.written) {
        EXPECT_EQ(lines_of(read_text_file(target())), whole_palette(kCrimsonValue))
            << program->describe();
    } else if (c.target_exists) {
        EXPECT_EQ(read_text_file(target()), before) << "written through a link it must not follow";
    } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(target()))) << "made through a dangling link";
    }
}

constexpr Owner kMine = Owner::runner;
constexpr Owner kOthers = Owner::other;

const LinkCase kLinkCases[] = {
    {"RootsOwnLinkToItsOwnFile", User::tester, kMine, kMine, kMine, true, true},
    {"AnotherUsersLinkToRootsFile", User::tester, kOthers, kOthers, kMine, true, false},
    {"AnotherUsersLinkToRootsFileInRootsDirectory", User::tester, kMine, kOthers, kMine, true,
     false},
    {"RootsOwnLinkInAnotherUsersDirectory", User::tester, kOthers, kMine, kMine, true, false},
    {"RootsOwnLinkToAnotherUsersFile", User::tester, kMine, kMine, kOthers, true, false},
    {"RootsOwnDanglingLink", User::tester, kMine, kMine, kMine, false, false},
    {"OrdinaryUsersOwnLinkToTheirOwnFile", User::ordinary, kMine, kMine, kMine, true, true},
    {"RootsLinkToAnOrdinaryUsersFile", User::ordinary, kMine, kOthers, kMine, true, false},
    {"OrdinaryUsersOwnLinkToRootsFile", User::ordinary, kMine, kMine, kOthers, true, false},
    {"OrdinaryUsersOwnDanglingLink", User::ordinary, kMine, kMine, kMine, false, false},
};

INSTANTIATE_TEST_SUITE_P(Links, LinkRuleTest, ::testing::ValuesIn(kLinkCases),
                         testing::case_name<LinkCase>);

}  // namespace
}  // namespace zephalin::e2e
