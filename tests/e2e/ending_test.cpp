// Every way out that lets the program run a moment longer writes the working palette first;
// what cannot be caught loses at most the last second, since a change is written that soon.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/palette_file.h"
#include "tests/support/text.h"

// Last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace zephalin::e2e {
namespace {

namespace fs = std::filesystem;
using testing::lines_of;

constexpr Rgb kCrimson{200, 30, 40};

// A missing file reads as empty text, so callers can poll before the program has written anything.
std::vector<std::string> working_palette(const Program& program) {
    return lines_of(program.read_file("ColorPalette.ini").value_or(""));
}

// The server's process, as its socket names it to a client.
pid_t server_pid(const std::string& display_name) {
    // Zeroed because copy() below adds no terminator; leaving the last byte of sun_path untouched
    // keeps the path terminated. Display \":99\" becomes /tmp/.X11-unix/X99.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + display_name.substr(1);
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel records the credentials of the process that listens on the socket, so connecting
    // is enough to learn the server's pid, with no X request sent. A failure of either call gives
    // 0.
    const bool known =
        connect(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    close(socket_fd);
    return known ? peer.pid : 0;
}

// The harness's own connection dies with the server; Xlib must not end the test for that.
void keep_going_on_lost_connection(Display* display) {
    XSetIOErrorExitHandler(
        display, [](Display*, void*) {}, nullptr);
}

// Checks only that the tool finishes, not its exit status. ASSERT needs a void function and
// returns only from this one, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
void run_quietly(const std::vector<std::string>& argv, const std::string& display_name,
                 const fs::path& log_dir) {
    ChildProcess tool(argv, Environment{{"DISPLAY=" + display_name}, {}}, log_dir / "tool.stdout",
                      log_dir / "tool.stderr");
    ASSERT_TRUE(tool.wait_for_exit(kPatience)) << argv.front() << " did not finish";
}

// Three groups: signals sent to the program, its connection cut by a server that lives on, and the
// server itself going away.
enum class Ending { sigint, sighup, sigquit, sigpipe, client_killed, server_killed, server_ended };

struct EndingCase {
    const char* name;
    Ending ending;
};

void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.name;
}

class EndingTest : public DesktopTest, public ::testing::WithParamInterface<EndingCase> {
  protected:
    // The replacement handler stays in force through the base teardown, which may still meet the
    // dead connection, and is put back afterwards because it is process-wide and would otherwise
    // reach the next test.
    void TearDown() override {
        DesktopTest::TearDown();
        if (previous_io_error_handler_) XSetIOErrorHandler(previous_io_error_handler_);
    }

    void kill_server(int signal_number) {
        const pid_t server_process = server_pid(server->display_name());
        // Pid 0 must not get through to kill(), which would then signal the test's own process
        // group.
        ASSERT_GT(server_process, 0) << "no X server answers on " << server->display_name();
        // Xlib's own handler would end the test with the connection; this one lets it go on.
        previous_io_error_handler_ = XSetIOErrorHandler([](Display*) { return 0; });
        // A handler that returns is not enough: Xlib next calls the display's exit handler, which
        // by default ends the process. Both must be in place before the signal, since the
        // connection can break right after it.
        keep_going_on_lost_connection(desktop->display());
        kill(server_process, signal_number);
    }

  private:
    // Null until kill_server has replaced the handler, which tells TearDown whether there is
    // anything to restore.
    XIOErrorHandler previous_io_error_handler_ = nullptr;
};

// The file starts out with only part of a palette, so finding the whole one after the end shows
// that the program wrote it.
TEST_P(EndingTest, WritesTheWholeWorkingPaletteBeforeTheProcessEnds) {
    if (program->is_wine())
        GTEST_SKIP() << "signals and X connections are not a Windows program's; Wine handles them";
    program->write_file("ColorPalette.ini", partial_palette());
    ASSERT_NO_FATAL_FAILURE(launch());
    const std::string display_name = server->display_name();

    // A signal the program handles must end in status 0. When the X connection is lost, the
    // program need only exit by itself, with whatever status.
    bool graceful = true;
    switch (GetParam().ending) {
        case Ending::sigint:
            program->signal(SIGINT);
            break;
        case Ending::sighup:
            program->signal(SIGHUP);
            break;
        case Ending::sigquit:
            program->signal(SIGQUIT);
            break;
        case Ending::sigpipe:
            program->signal(SIGPIPE);
            break;
        case Ending::client_killed:
            graceful = false;
            // The server closes the connection of the client that owns the window. The program
            // process gets no signal and learns of it only through its broken connection.
            ASSERT_NO_FATAL_FAILURE(run_quietly({"xdotool", "windowkill", std::to_string(window)},
                                                display_name, temp->path()));
            break;
        case Ending::server_killed:
        case Ending::server_ended:
            graceful = false;
            // SIGTERM lets the server shut down in order, SIGKILL does not; the program has to
            // save in both cases.
            ASSERT_NO_FATAL_FAILURE(
                kill_server(GetParam().ending == Ending::server_killed ? SIGKILL : SIGTERM));
            break;
    }

    const std::optional<ExitStatus> status = program->wait_for_exit();
    ASSERT_TRUE(status) << "still running; " << program->describe();
    // Dying from the signal's default action is not an exit, so this fails if the program leaves
    // the signal unhandled.
    EXPECT_TRUE(status->exited) << *status << "; " << program->describe();
    if (graceful) {
        EXPECT_EQ(*status, ExitStatus::exited_with(0)) << program->describe();
    }
    EXPECT_EQ(working_palette(*program), whole_palette("255")) << program->describe();
}

INSTANTIATE_TEST_SUITE_P(
    Endings, EndingTest,
    ::testing::Values(EndingCase{"Sigint", Ending::sigint}, EndingCase{"Sighup", Ending::sighup},
                      EndingCase{"Sigquit", Ending::sigquit},
                      EndingCase{"Sigpipe", Ending::sigpipe},
                      EndingCase{"ClientKilledByTheServer", Ending::client_killed},
                      EndingCase{"ServerKilled", Ending::server_killed},
                      EndingCase{"ServerEnded", Ending::server_ended}),
    [](const ::testing::TestParamInfo<EndingCase>& param) {
        // GoogleTest appends this to the test's name, so the names in the table must be unique and
        // made of letters, digits and underscores.
        return std::string(param.param.name);
    });

class DurabilityTest : public DesktopTest {
  protected:
    // The fixture window keeps a raw display pointer, so it has to go before the base teardown
    // gives up the connection.
    void TearDown() override {
        fixture_.reset();
        DesktopTest::TearDown();
    }
    std::unique_ptr<FixtureWindow> fixture_;
};

// A kill cannot be caught, so the change must already be on disk, whole, without a close.
TEST_F(DurabilityTest, AColourAddedWithAltIsOnDiskBeforeTheProgramIsKilled) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const Rect inner = program->inner_rect();
    // Starts 60 pixels to the right of the program's window, so that neither covers the other.
    const Rect area{inner.x + inner.width + 60, inner.y + 100, 100, 100};
    fixture_ = desktop->show_color_window(area, kCrimson);
    // The server sends key events to the focused window, so without this step Alt could go
    // elsewhere. The pointer is moved onto the crimson before the key goes down, so that colour is
    // the one under it.
    ASSERT_TRUE(desktop->activate(window)) << "the program's window never got the focus";
    desktop->move_pointer(area.center());
    desktop->press_key(kAltL);
    // The palette file holds a colour as one decimal number with red in the lowest byte: 200 + 30
    // * 256 + 40 * 65536 = 2629320.
    const std::string crimson = std::to_string(kCrimson.r | kCrimson.g << 8 | kCrimson.b << 16);

    // Kept in a variable instead of asserted at once, because a failed ASSERT would return with
    // Alt still held down on the server.
    const bool written =
        eventually([&] { return working_palette(*program) == whole_palette(crimson); });
    desktop->release_key(kAltL);
    ASSERT_TRUE(written) << "the palette file holds:\n"
                         << program->read_file("ColorPalette.ini").value_or("(nothing)")
                         << program->describe();
    // Rules out that the file was written by a shutdown, which is not what this test is about.
    ASSERT_TRUE(program->running()) << "the write came from a close; " << program->describe();

    program->signal(SIGKILL);
    ASSERT_TRUE(program->wait_for_exit()) << program->describe();
    // Read again after the kill, in case the program was in the middle of another write when it
    // died.
    EXPECT_EQ(working_palette(*program), whole_palette(crimson));
}

// Stands apart from DesktopTest because it needs a server of its own with an unusual depth. The
// temporary directory is declared before the program, which takes its paths from it and is
// destroyed first.
class VisualTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (HasFailure()) report_failure(temp, &program);
    }
    TempDir temp{"zephalin-e2e"};
    Program program{temp.file("program"), temp.path()};
};

// A display whose pixels go through a colour map cannot be painted on by the toolkit.
TEST_F(VisualTest, EightBitDisplayIsRefusedOnOneLineWithStatusOne) {
    if (program.is_wine()) GTEST_SKIP() << "a Windows program gets true colour from Wine";
    const std::string display_name = unused_display_name();
    // The last number in the screen size is the depth, 8 bits per pixel.
    ChildProcess xvfb({"Xvfb", display_name, "-screen", "0", "640x480x8", "-nolisten", "tcp"},
                      Environment{}, temp.file("xvfb.stdout"), temp.file("xvfb.stderr"));
    // The socket appears once the server listens. Starting the program earlier could make it fail
    // for want of a server, which might also end in status 1.
    ASSERT_TRUE(eventually([&] { return fs::exists("/tmp/.X11-unix/X" + display_name.substr(1)); },
                           kStartPatience))
        << "Xvfb did not start";

    program.start(display_name);
    const std::optional<ExitStatus> status = program.wait_for_exit(kStartPatience);
    ASSERT_TRUE(status) << "still running; " << program.describe();
    EXPECT_EQ(*status, ExitStatus::exited_with(1));
    const std::vector<std::string> lines = lines_of(program.stderr_text());
    // Has to be an ASSERT, as front() below needs a line to exist.
    ASSERT_EQ(lines.size(), 1u) << program.describe();
    EXPECT_NE(lines.front().find("TrueColor"), std::string::npos) << lines.front();
    EXPECT_NE(lines.front().find("8-bit"), std::string::npos) << lines.front();
}

}  // namespace
}  // namespace zephalin::e2e
