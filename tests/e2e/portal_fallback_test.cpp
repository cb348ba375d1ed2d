// On a Wayland session with no session bus, no desktop portal, or one that cannot cast the
// pointer's place (the wlroots desktops) or keep the consent, the program reads the screen
// through X11 as on an X11 session and says why on one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"
#include "tests/e2e/palette_file.h"
#include "tests/e2e/session_bus.h"
#include "tests/support/text.h"

namespace zephalin::e2e {
namespace {

using testing::lines_of;
using testing::read_text_file;

constexpr Rgb kOrange{255, 128, 64};
constexpr const char* kThroughX11 =
    "; reading the screen through X11, which shows only the windows of X11 programs";

struct Portal {
    unsigned cursor_modes;  // 1 hidden, 2 embedded in the frames, 4 as metadata
    unsigned version;
};

struct Session {
    const char* label;
    bool bus;
    std::optional<Portal> portal;
    const char* why;  // what the line says was found
};

void PrintTo(const Session& session, std::ostream* out) {
    *out << session.label;
}

const Session kSessions[] = {
    {"NoSessionBus", false, std::nullopt, "there is no session bus to find a desktop portal on"},
    {"NoPortalOnTheBus", true, std::nullopt, "no desktop portal offers screen casting"},
    {"PortalWithoutThePointersPlace", true, Portal{1 | 2, 4},
     "the desktop's screen-cast portal does not report the pointer's place"},
    {"PortalThatCannotKeepTheConsent", true, Portal{1 | 2 | 4, 3},
     "the desktop's screen-cast portal is version 3, which cannot keep the consent"},
};

class PortalFallbackTest : public DesktopTest, public ::testing::WithParamInterface<Session> {
  protected:
    // Inside a row's border, clear of its centred caption.
    bool rows_show(Rgb color) const {
        const Image shot = program->screenshot();
        for (int row = 0; row < 4; ++row) {
            const Point paper = px(layout::Label_Color(row)).origin() + Point{2, 3};
            if (!desktop->could_show(shot.at(paper), color)) return false;
        }
        return true;
    }

    // The session's variables as the program would inherit them, its bus and the portal (if
    // any) on it.
    void start_session() {
        program->set_environment("XDG_SESSION_TYPE=wayland");
        // Every session has one (its Wayland socket would be there); Qt warns without it.
        const std::filesystem::path runtime = temp->file("runtime");
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        program->set_environment("XDG_RUNTIME_DIR=" + runtime.string());

        const Session& session = GetParam();
        if (!session.bus) {
            program->set_environment("DBUS_SESSION_BUS_ADDRESS=unix:path=" + temp->file("no-bus"));
            return;
        }
        bus = std::make_unique<SessionBus>(temp->path());
        program->set_environment("DBUS_SESSION_BUS_ADDRESS=" + bus->address());
        if (!session.portal) return;
        portal = std::make_unique<ChildProcess>(
            std::vector<std::string>{ZEPHALIN_E2E_PORTAL_STAND_IN,
                                     std::to_string(session.portal->cursor_modes),
                                     std::to_string(session.portal->version)},
            Environment{{"DBUS_SESSION_BUS_ADDRESS=" + bus->address()}, {}},
            temp->file("portal.stdout"), temp->file("portal.stderr"));
        // It says so once it owns the portal's name.
        const bool ready = eventually([&] { return !portal_calls().empty() || !portal->running(); },
                                      kStartPatience);
        if (!ready || !portal->running())
            fail("the stand-in portal did not come on the bus; see " + temp->file("portal.stderr"));
    }

    // What the stand-in portal printed: that it is on the bus, then each call it got.
    std::vector<std::string> portal_calls() const {
        return lines_of(read_text_file(temp->file("portal.stdout")));
    }

    std::unique_ptr<SessionBus> bus;
    std::unique_ptr<ChildProcess> portal;
};

TEST_P(PortalFallbackTest, ReadsTheScreenThroughX11AndSaysWhyOnOneLine) {
    if (program->is_wine()) GTEST_SKIP() << "a Windows program has no Wayland session";
    const Session& session = GetParam();
    start_session();
    program->write_file("ColorPalette.ini", partial_palette());
    ASSERT_NO_FATAL_FAILURE(launch());

    const std::vector<Point> centres = show_colors_beside({kOrange});
    desktop->move_pointer(centres.front());
    EXPECT_TRUE(eventually([&] { return rows_show(kOrange); }))
        << "the rows never showed the X11 window under the pointer; " << program->describe();

    ASSERT_TRUE(program->close_via_wm()) << program->describe();
    const std::optional<ExitStatus> status = program->wait_for_exit();
    ASSERT_TRUE(status) << "still running after its window was closed; " << program->describe();
    EXPECT_EQ(*status, ExitStatus::exited_with(0)) << program->describe();
    EXPECT_EQ(lines_of(program->read_file("ColorPalette.ini").value_or("")), whole_palette());

    const std::vector<std::string> lines = lines_of(program->stderr_text());
    ASSERT_EQ(lines.size(), 1u) << program->describe();
    EXPECT_TRUE(lines.front().starts_with(std::string("zephalin: ") + session.why))
        << lines.front();
    EXPECT_TRUE(lines.front().ends_with(kThroughX11)) << lines.front();

    if (session.portal) {
        // Only its properties were asked for: no session, which would bring up the desktop's
        // dialog for a cast that is of no use.
        const std::vector<std::string> calls = portal_calls();
        EXPECT_NE(std::ranges::find(calls,
                                    "org.freedesktop.DBus.Properties.GetAll "
                                    "org.freedesktop.portal.ScreenCast"),
                  calls.end());
        EXPECT_TRUE(std::ranges::none_of(calls, [](const std::string& call) {
            return call.starts_with("org.freedesktop.portal.ScreenCast.");
        })) << read_text_file(temp->file("portal.stdout"));
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, PortalFallbackTest, ::testing::ValuesIn(kSessions),
                         [](const ::testing::TestParamInfo<Session>& param) {
                             return std::string(param.param.label);
                         });

}  // namespace
}  // namespace zephalin::e2e
