// Under a session manager: a checkpoint writes the working palette and leaves the program open;
// the end of the session writes it and ends the program.
#include <gtest/gtest.h>
#include <poll.h>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/palette_file.h"
#include "tests/support/case_name.h"
#include "tests/support/text.h"

namespace zephalin::e2e {
namespace {

using testing::lines_of;

// The smallest session manager that takes one client and asks it to save, as xsm's Checkpoint
// and Shutdown buttons do.
class SessionManager {
  public:
    // Sets up the manager's side in the order the libraries need: the error handler, the SM
    // protocol with this object as its data, the listening sockets, then the address that clients
    // are given.
    SessionManager() {
        // libICE's own handler would end the test when the client goes, as it does at the end.
        previous_io_error_handler_ = IceSetIOErrorHandler([](IceConn) {});
        char error[256] = {};
        // The client is this test's own child: no authentication to set up, for the connection
        // or for the protocol.
        if (!SmsInitialize("zephalin-test", "1.0", &SessionManager::new_client, this, &trusted,
                           sizeof error, error))
            throw std::runtime_error(std::string("SmsInitialize: ") + error);
        if (!IceListenForConnections(&listen_count_, &listeners_, sizeof error, error))
            throw std::runtime_error(std::string("IceListenForConnections: ") + error);
        for (int i = 0; i < listen_count_; ++i) IceSetHostBasedAuthProc(listeners_[i], &trusted);
        // The list names every socket in one string allocated by libICE, so it is copied and then
        // freed.
        char* ids = IceComposeNetworkIdList(listen_count_, listeners_);
        address_ = ids;
        std::free(ids);
    }
    // Taken down from the top: the SM protocol, the ICE connection under it, then the listeners.
    // The old error handler comes back last, so that an error while closing cannot reach it and
    // end the test.
    ~SessionManager() {
        drop_client();
        if (ice_) {
            // Without the SM protocol on it, the connection is freed here and now.
            IceSetShutdownNegotiation(ice_, False);
            IceCloseConnection(ice_);
        }
        IceFreeListenObjs(listen_count_, listeners_);
        IceSetIOErrorHandler(previous_io_error_handler_);
    }
    // The library holds a pointer to this object, and the listeners are freed by it, so it must
    // not be copied.
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    const std::string& address() const { return address_; }  // for SESSION_MANAGER

    // Serves ICE until the predicate holds or the patience runs out.
    bool serve_until(const std::function<bool()>& done, std::chrono::milliseconds patience) {
        // The predicate is looked at before the time, so one that already holds gives true even
        // with no patience left.
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            // Built anew each round because the client's connection comes and goes. One held at
            // this point takes the last slot, which fds.back() reads: with two listeners, slots 0
            // and 1 are theirs and slot 2 is the client's.
            std::vector<pollfd> fds;
            fds.reserve(static_cast<std::size_t>(listen_count_) + 1);
            for (int i = 0; i < listen_count_; ++i)
                fds.push_back({IceGetListenConnectionNumber(listeners_[i]), POLLIN, 0});
            if (ice_) fds.push_back({IceConnectionNumber(ice_), POLLIN, 0});
            // A short wait, so that a predicate on something else (the program's end) is seen.
            const auto wait = std::min<std::chrono::milliseconds::rep>(left.count(), 20);
            // Zero is a timeout and a negative result an interrupted or failed poll; neither
            // leaves events to look at, so the predicate and the deadline are checked again.
            if (poll(fds.data(), fds.size(), static_cast<int>(wait)) <= 0) continue;
            for (int i = 0; i < listen_count_; ++i)
                if (fds[static_cast<std::size_t>(i)].revents & POLLIN) accept(listeners_[i]);
            if (ice_ && (fds.back().revents & (POLLIN | POLLHUP)) &&
                IceProcessMessages(ice_, nullptr, nullptr) == IceProcessMessagesIOError) {
                // The client has gone. The SM side is cleaned up before the ICE connection it runs
                // on is freed, and ice_ is cleared so that neither the next round nor the
                // destructor touches it again.
                drop_client();
                IceSetShutdownNegotiation(ice_, False);
                IceCloseConnection(ice_);
                ice_ = nullptr;
                closed_ = true;
            }
        }
        return true;
    }

    bool registered() const { return registered_; }
    bool closed() const { return closed_; }
    int saves_done() const { return saves_done_; }

    // Needs a registered client. No interaction is allowed, so the program has to save without
    // asking its user, and the last argument says there is no hurry. The answer comes while
    // serve_until runs and shows in saves_done.
    void save_yourself(int save_type, bool shutdown) {
        SmsSaveYourself(client_, save_type, shutdown ? True : False, SmInteractStyleNone, False);
    }
    // Tells the client that the checkpoint is over and it may go on; at the end of a session die
    // is sent in its place.
    void save_complete() { SmsSaveComplete(client_); }
    void die() { SmsDie(client_); }

  private:
    static Bool trusted(char*) { return True; }

    // Frees the SM side only and leaves the ICE connection open. Clearing the pointer makes a
    // second call do nothing, as when the client closes first and the destructor follows.
    void drop_client() {
        if (client_) SmsCleanUp(client_);
        client_ = nullptr;
    }

    void accept(IceListenObj listener) {
        IceAcceptStatus status = IceAcceptSuccess;
        IceConn connection = IceAcceptConnection(listener, &status);
        // A failed attempt leaves ice_ as it was, and serving goes on.
        if (!connection || status != IceAcceptSuccess) return;
        ice_ = connection;
        // Past the ICE handshake the SM protocol is set up in IceProcessMessages.
        while (IceConnectionStatus(ice_) == IceConnectPending)
            if (IceProcessMessages(ice_, nullptr, nullptr) == IceProcessMessagesIOError) return;
    }

    // libSM calls this when a client sets up the protocol; manager is the pointer given to
    // SmsInitialize. The mask has to name each callback filled in below, and those that change
    // this object get it as manager_data. Returning 1 accepts the client.
    static Status new_client(SmsConn connection, SmPointer manager, unsigned long* mask,
                             SmsCallbacks* callbacks, char**) {
        auto* self = static_cast<SessionManager*>(manager);
        self->client_ = connection;
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
                SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
                SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask |
                SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
        // Any earlier id the client brings is freed and a new one handed out, so each client
        // counts as new. No save is asked for here, which is why the tests can wait for a count of
        // exactly 1.
        callbacks->register_client.callback = [](SmsConn client, SmPointer data,
                                                 char* id) -> Status {
            auto* self_of = static_cast<SessionManager*>(data);
            if (id) std::free(id);
            char* fresh = SmsGenerateClientID(client);
            SmsRegisterClientReply(client, fresh);
            std::free(fresh);
            self_of->registered_ = true;
            return 1;
        };
        callbacks->register_client.manager_data = self;
        // Granted at once, so a client that asks is not left waiting.
        callbacks->interact_request.callback = [](SmsConn client, SmPointer, int) {
            SmsInteract(client);
        };
        callbacks->interact_done.callback = [](SmsConn, SmPointer, Bool) {};
        callbacks->save_yourself_request.callback = [](SmsConn, SmPointer, int, Bool, int, Bool,
                                                       Bool) {};
        // The second phase is for clients that must save after all the others. With a single
        // client there are no others, so it may start right away.
        callbacks->save_yourself_phase2_request.callback = [](SmsConn client, SmPointer) {
            SmsSaveYourselfPhase2(client);
        };
        // Counts the answers without looking at the client's word on success; the tests judge the
        // save by the palette file.
        callbacks->save_yourself_done.callback = [](SmsConn, SmPointer data, Bool) {
            ++static_cast<SessionManager*>(data)->saves_done_;
        };
        callbacks->save_yourself_done.manager_data = self;
        // A client that leaves in good order ends here. Only the SM side is dropped: the ICE
        // connection is still in use by the call that led here, and is closed by serve_until or
        // the destructor.
        callbacks->close_connection.callback = [](SmsConn, SmPointer data, int count,
                                                  char** reasons) {
            SmFreeReasons(count, reasons);
            auto* self_of = static_cast<SessionManager*>(data);
            self_of->closed_ = true;
            self_of->drop_client();
        };
        callbacks->close_connection.manager_data = self;
        // The callback owns what it is given: each property is freed, then the array that held
        // them. The names in delete_properties are treated the same way.
        callbacks->set_properties.callback = [](SmsConn, SmPointer, int count, SmProp** props) {
            for (int i = 0; i < count; ++i) SmFreeProperty(props[i]);
            std::free(props);
        };
        callbacks->delete_properties.callback = [](SmsConn, SmPointer, int count, char** names) {
            for (int i = 0; i < count; ++i) std::free(names[i]);
            std::free(names);
        };
        // Properties are not kept, so the answer is an empty list; the client still gets its
        // reply.
        callbacks->get_properties.callback = [](SmsConn client, SmPointer) {
            SmsReturnProperties(client, 0, nullptr);
        };
        return 1;
    }

    IceIOErrorHandler previous_io_error_handler_ = nullptr;
    int listen_count_ = 0;
    IceListenObj* listeners_ = nullptr;
    std::string address_;
    IceConn ice_ = nullptr;
    SmsConn client_ = nullptr;
    bool registered_ = false;
    bool closed_ = false;
    int saves_done_ = 0;
};

class SessionTest : public DesktopTest {
  protected:
    // The variable is set in the test's own environment, from which the program inherits it, so it
    // has to be there before the start.
    void SetUp() override {
        DesktopTest::SetUp();
        manager_ = std::make_unique<SessionManager>();
        setenv("SESSION_MANAGER", manager_->address().c_str(), 1);
    }
    // The variable goes first, so that no later test's program looks for this manager. The manager
    // goes last and is still there while the base class cleans up.
    void TearDown() override {
        unsetenv("SESSION_MANAGER");
        DesktopTest::TearDown();
        manager_.reset();
    }

    // The toolkit waits for the manager's answer before it shows the window.
    void join_session() {
        // The window is waited for only after the registration, because wait_for_window does not
        // serve the session connection and the program would be left without its answer.
        program->start(*server);
        ASSERT_TRUE(manager_->serve_until([&] { return manager_->registered(); }, kStartPatience))
            << "the program never joined the session; " << program->describe();
        const std::optional<Window> found = program->wait_for_window();
        ASSERT_TRUE(found) << "no window; " << program->describe();
        window = *found;
    }

    // A missing file reads as no lines, which then differs from the whole palette instead of
    // stopping the test.
    std::vector<std::string> working_palette() const {
        return lines_of(program->read_file("ColorPalette.ini").value_or(""));
    }

    std::unique_ptr<SessionManager> manager_;
};

struct CheckpointCase {
    const char* name;
    int save_type;
};

void PrintTo(const CheckpointCase& c, std::ostream* out) {
    *out << c.name;
}

class CheckpointTest : public SessionTest, public ::testing::WithParamInterface<CheckpointCase> {};

// xsm's Checkpoint asks for a local, a global or both saves, as its user chooses.
TEST_P(CheckpointTest, WritesThePaletteAndTheProgramStaysOpen) {
    if (program->is_wine()) GTEST_SKIP() << "a session manager speaks to X clients, not to Wine's";
    // The file starts out partial, so finding the whole palette later shows that the program wrote
    // it during the save.
    program->write_file("ColorPalette.ini", partial_palette());
    ASSERT_NO_FATAL_FAILURE(join_session());

    manager_->save_yourself(GetParam().save_type, false);
    ASSERT_TRUE(manager_->serve_until([&] { return manager_->saves_done() == 1; }, kPatience))
        << "the program never finished its save; " << program->describe();
    manager_->save_complete();
    // Gives the program half a second in which it could wrongly end, and keeps answering it
    // meanwhile. The result is not used: a passing test runs the full time, and the next line
    // checks the state.
    manager_->serve_until([&] { return !program->running(); }, std::chrono::milliseconds(500));

    EXPECT_TRUE(program->running()) << "a checkpoint ended the program; " << program->describe();
    EXPECT_EQ(working_palette(), whole_palette());
    EXPECT_TRUE(desktop->viewable(window));
}

// The type changes only what the manager asks for; the palette expected afterwards is the same for
// all.
INSTANTIATE_TEST_SUITE_P(SaveTypes, CheckpointTest,
                         ::testing::Values(CheckpointCase{"Local", SmSaveLocal},
                                           CheckpointCase{"Global", SmSaveGlobal},
                                           CheckpointCase{"Both", SmSaveBoth}),
                         testing::case_name<CheckpointCase>);

TEST_F(SessionTest, TheEndOfTheSessionWritesThePaletteAndEndsTheProgram) {
    if (program->is_wine()) GTEST_SKIP() << "a session manager speaks to X clients, not to Wine's";
    program->write_file("ColorPalette.ini", partial_palette());
    ASSERT_NO_FATAL_FAILURE(join_session());

    // The same request as a checkpoint's except for the shutdown flag, which announces that the
    // session is ending.
    manager_->save_yourself(SmSaveBoth, true);
    ASSERT_TRUE(manager_->serve_until([&] { return manager_->saves_done() == 1; }, kPatience))
        << "the program never finished its save; " << program->describe();
    // Sent only after the save is reported done, so that the program is not told to end in the
    // middle of writing.
    manager_->die();
    // Serving goes on so that the program's goodbye is read while it ends. Whether it did end is
    // judged by wait_for_exit below.
    manager_->serve_until([&] { return !program->running(); }, kPatience);

    const std::optional<ExitStatus> status = program->wait_for_exit();
    ASSERT_TRUE(status) << "still running after the session ended; " << program->describe();
    EXPECT_EQ(*status, ExitStatus::exited_with(0));
    EXPECT_EQ(working_palette(), whole_palette());
}

}  // namespace
}  // namespace zephalin::e2e
