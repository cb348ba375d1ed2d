/*
 * Answers screen reads from the desktop's cast or from the X11 screen, as sharing_ decides at each
 * call. ask() starts a portal request, whose hooks then move the state: on_started builds the
 * streams over frames_, and a socket notifier drives them through dispatch(). A cast that ends
 * goes through on_lost, where two timers decide between one more request with the kept token and
 * giving up in on_not_shared. stop_streams is the common way down, and leaves frames_ without
 * areas.
 */
#include "platform/wayland/cast_screen.h"

#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/wayland/pipewire_streams.h"
#include "platform/wayland/restore_token.h"
#include "platform/wayland/screen_cast_portal.h"

namespace zephalin::wayland {

namespace {

// The whole screen is one window here: a Wayland client cannot learn which window is where.
constexpr platform::Hwnd kScreen = 0x5743'0001;

// Serves in both directions: how long a loss waits for a change of screens, and how recent an
// earlier change must be to explain it.
constexpr int kLossGraceMs = 1000;
// Mutter ends the casts as it changes the monitors, and may end a new one that comes too soon.
constexpr int kSettleMs = 300;

constexpr const char* kAskAgain = "restart Zephalin or click the first colour row to ask again";

}  // namespace

bool session_is_wayland() {
    // An empty WAYLAND_DISPLAY counts as unset; the session type can still decide.
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (display && *display) || (type && std::string_view(type) == "wayland");
}

// Only wires the hooks and timers; no request goes out before ask(). The hooks and timer slots
// hold this, so the object must stay where it is.
CastScreen::CastScreen(platform::Screen& x11, platform::FileServices& files)
    : x11_(x11), files_(files) {
    ScreenCastPortal::Hooks hooks;
    hooks.unavailable = [this](const std::string& why) {
        std::fprintf(stderr,
                     "zephalin: %s; reading the screen through X11, which shows only the windows "
                     "of X11 programs\n",
                     why.c_str());
        set_sharing(Sharing::Unavailable);
    };
    hooks.started = [this](int remote, const std::vector<CastStream>& streams,
                           const std::string& token) { on_started(remote, streams, token); };
    hooks.failed = [this](const std::string& why, bool) {
        on_not_shared(why, "the screen is not shared");
    };
    hooks.closed = [this](const std::string& why) { on_lost(why); };
    // Removes the kept token so that the next request does not offer it again.
    hooks.token_rejected = [this] { files_.delete_file(token_path()); };
    hooks.dialog = [this](bool may_show) {
        // Looked up at the time of the call, so the hook may be set after construction.
        if (dialog_hook_) dialog_hook_(may_show);
    };
    portal_ = std::make_unique<ScreenCastPortal>(std::move(hooks));
    loss_grace_.setSingleShot(true);
    loss_grace_.setInterval(kLossGraceMs);
    QObject::connect(&loss_grace_, &QTimer::timeout, &loss_grace_,
                     [this] { on_not_shared(loss_, "the screen is no longer shared"); });
    settled_.setSingleShot(true);
    settled_.setInterval(kSettleMs);
    QObject::connect(&settled_, &QTimer::timeout, &settled_, [this] { share_again(); });
}

CastScreen::~CastScreen() {
    stop_streams();
    // Reset by hand while the timers that its hooks reach still exist; as members declared after
    // portal_, they would otherwise be destroyed before it.
    portal_.reset();
}

std::string CastScreen::token_path() {
    return files_.program_directory() + '/' + kRestoreTokenFile;
}

void CastScreen::ask() {
    // A request from the user replaces any pending retry, and clearing sharing_again_ lets the new
    // cast have a retry of its own.
    loss_grace_.stop();
    settled_.stop();
    sharing_again_ = false;
    stop_streams();
    set_sharing(Sharing::Asking);
    portal_->start(read_restore_token(token_path()));
}

void CastScreen::screens_changed() {
    screens_changed_at_ = std::chrono::steady_clock::now();
    // Starting a running timer begins it anew, so a burst of changes leads to one request, 300 ms
    // after the last. With no loss pending, only the time is kept, for on_lost to look at.
    if (loss_grace_.isActive()) settled_.start();
}

// The desktop may tell of the cast's end before or after the change of screens that caused it.
void CastScreen::on_lost(const std::string& why) {
    portal_->stop();
    stop_streams();
    // Gives up at once when the retry itself was lost, which prevents an endless loop, or when no
    // token is kept to renew the consent with.
    if (sharing_again_ || read_restore_token(token_path()).empty()) {
        on_not_shared(why, "the screen is no longer shared");
        return;
    }
    // sharing_ stays as it is during the wait, so the sharing hook hears nothing until a retry
    // starts or the loss is final.
    loss_ = why;
    loss_grace_.start();
    // A change 400 ms before the loss is within the 1000 ms, so the retry comes 300 ms from now,
    // ahead of the grace timer. Without one, screens_changed may still start it.
    if (std::chrono::steady_clock::now() - screens_changed_at_ <
        std::chrono::milliseconds(kLossGraceMs))
        settled_.start();
}

void CastScreen::share_again() {
    loss_grace_.stop();
    settled_.stop();
    // Stays set until on_started succeeds in getting a cast, so a loss before then is final.
    sharing_again_ = true;
    set_sharing(Sharing::Asking);
    portal_->start(read_restore_token(token_path()));
}

void CastScreen::set_sharing(Sharing sharing) {
    if (sharing == sharing_) return;
    // Stored before the hook runs, so a hook that calls sharing() sees the new state.
    sharing_ = sharing;
    if (sharing_hook_) sharing_hook_(sharing);
}

void CastScreen::on_started(int remote, const std::vector<CastStream>& streams,
                            const std::string& token) {
    // Writes only a token that differs from the kept one. A failed write is reported but does not
    // stop the sharing.
    if (!token.empty() && token != read_restore_token(token_path()) &&
        !write_restore_token(token_path(), token))
        std::fprintf(stderr, "zephalin: could not keep the consent to share the screen in %s\n",
                     token_path().c_str());
    sharing_again_ = false;
    // Both lists follow the order of streams: areas[i] and nodes[i] describe the same one.
    std::vector<platform::Rect> areas;
    std::vector<std::uint32_t> nodes;
    for (const CastStream& stream : streams) {
        areas.push_back(stream.area);
        nodes.push_back(stream.node);
    }
    frames_.set_areas(areas);
    streams_ = std::make_unique<PipeWireStreams>(frames_);
    if (!streams_->connect(remote, nodes)) {
        on_not_shared(streams_->failure(), "the screen is not shared");
        return;
    }
    // Lets Qt's event loop wait on the streams' descriptor, so dispatch() runs when there is
    // something to read.
    notifier_ =
        std::make_unique<QSocketNotifier>(streams_->loop_descriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { on_stream_activity(); });
    set_sharing(Sharing::Shared);
}

void CastScreen::on_stream_activity() {
    if (streams_ && !streams_->dispatch()) {
        // Taken before on_lost, which destroys the streams.
        const std::string why = streams_->failure();
        // The notifier that called here goes later, and lets go of the socket now: the streams,
        // and with them the socket, are done with.
        notifier_->setEnabled(false);
        // An object must not be deleted while its own signal is being delivered. Releasing it also
        // leaves stop_streams nothing to delete here.
        notifier_.release()->deleteLater();
        on_lost(why);
    }
}

// Also when only the streams failed: the desktop would otherwise go on showing the screen as
// shared, and its session's end would report the loss a second time.
void CastScreen::on_not_shared(const std::string& why, const char* what) {
    // Both timers stop first, so that no retry can start after the state has become NotShared.
    loss_grace_.stop();
    settled_.stop();
    sharing_again_ = false;
    portal_->stop();
    stop_streams();
    std::fprintf(stderr, "zephalin: %s (%s); %s\n", what, why.c_str(), kAskAgain);
    set_sharing(Sharing::NotShared);
}

void CastScreen::stop_streams() {
    // The notifier goes before the streams, whose descriptor it watches.
    notifier_.reset();
    streams_.reset();
    frames_.set_areas({});
}

bool CastScreen::pointer(platform::Point& point) {
    if (reads_x11()) return x11_.pointer(point);
    return sharing_ == Sharing::Shared && frames_.pointer(point);
}

platform::Hwnd CastScreen::window_at(platform::Point point) {
    // While a cast is the source, every point belongs to the one window, even when nothing is
    // shared.
    return reads_x11() ? x11_.window_at(point) : kScreen;
}

bool CastScreen::window_rect(platform::Hwnd window, platform::Rect& rect) {
    if (reads_x11()) return x11_.window_rect(window, rect);
    if (window != kScreen) return false;
    const platform::Rect bounds = frames_.bounds();
    // The origin is fixed at 0, 0, so places within this window are screen places. Bounds with
    // right 3840 and bottom 1080 give {0, 0, 3840, 1080}, whatever their left and top.
    rect = {0, 0, bounds.right, bounds.bottom};
    return true;
}

platform::Hwnd CastScreen::desktop() {
    return reads_x11() ? x11_.desktop() : kScreen;
}

platform::Color CastScreen::pixel(platform::Point point) {
    if (reads_x11()) return x11_.pixel(point);
    return sharing_ == Sharing::Shared ? frames_.pixel(point) : platform::CLR_INVALID;
}

bool CastScreen::copy(platform::Surface dest, const platform::BlitArea& request) {
    if (reads_x11()) return x11_.copy(dest, request);
    // Leaves dest untouched when there is no cast to read.
    if (sharing_ != Sharing::Shared) return false;
    frames_.copy(dest, request.dest_x, request.dest_y, request.width, request.height,
                 {request.src_x, request.src_y});
    return true;
}

}  // namespace zephalin::wayland
