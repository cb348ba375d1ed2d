/*
 * Switches the program's screen reading between the desktop's cast and X11, and tries to bring the
 * cast back after a change of the monitors. ask() starts the portal, whose hooks lead to
 * on_started(), on_not_shared() or on_lost(); after a start, the streams fill frames_ while a
 * socket notifier drives them from Qt's event loop. sharing_ decides where a screen call goes: to
 * X11 when the cast is unavailable, else back into this class, which reads frames_. Keys, files
 * and the window stay with the X11 services in any state.
 */
#include "platform/wayland/wayland_services.h"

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

// Serves twice: as the time a loss waits for a change of the screens, and as the age up to which
// an earlier change still explains a loss.
constexpr int kLossGraceMs = 1000;
// Mutter ends the casts as it changes the monitors, and may end a new one that comes too soon.
constexpr int kSettleMs = 300;

constexpr const char* kAskAgain = "restart Zephalin or click the first colour row to ask again";

}  // namespace

bool session_is_wayland() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (display && *display) || (type && std::string_view(type) == "wayland");
}

Services::Services(platform::Services& x11, platform::Screen& x11_screen)
    : x11_(x11), x11_calls_(x11_screen) {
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
    // A rejected token must not be offered again at the next start.
    hooks.token_rejected = [this] { delete_file(token_path()); };
    hooks.dialog = [this](bool may_show) {
        if (dialog_hook_) dialog_hook_(may_show);
    };
    portal_ = std::make_unique<ScreenCastPortal>(std::move(hooks));
    // Two timers race after a loss: this one gives up, settled_ tries again. Whichever fires first
    // stops the other, as on_not_shared() and share_again() both stop the two.
    loss_grace_.setSingleShot(true);
    loss_grace_.setInterval(kLossGraceMs);
    QObject::connect(&loss_grace_, &QTimer::timeout, &loss_grace_,
                     [this] { on_not_shared(loss_, "the screen is no longer shared"); });
    settled_.setSingleShot(true);
    settled_.setInterval(kSettleMs);
    QObject::connect(&settled_, &QTimer::timeout, &settled_, [this] { share_again(); });
}

Services::~Services() {
    // The portal is destroyed here, not with the other members: those go in reverse order of
    // declaration, so the timers would be gone before the portal, whose hooks reach them.
    stop_streams();
    portal_.reset();
}

std::string Services::token_path() {
    return program_directory() + path_separator() + kRestoreTokenFile;
}

void Services::ask() {
    // A retry still pending from an earlier loss would start the portal a second time.
    loss_grace_.stop();
    settled_.stop();
    sharing_again_ = false;
    stop_streams();
    // Set before start(), so that an answer arriving within that call would not be overwritten
    // with Asking.
    set_sharing(Sharing::Asking);
    portal_->start(read_restore_token(token_path()));
}

void Services::screens_changed() {
    screens_changed_at_ = std::chrono::steady_clock::now();
    // Each further change starts the wait anew: with a loss at 0 ms and changes at 200 and 400 ms,
    // sharing starts again at 700 ms. When no loss is waiting, only the time is kept, for
    // on_lost() to compare.
    if (loss_grace_.isActive()) settled_.start();
}

// The desktop may tell of the cast's end before or after the change of screens that caused it.
void Services::on_lost(const std::string& why) {
    portal_->stop();
    stop_streams();
    // A loss during the retry itself is final, or retries could follow one another without end; so
    // is a loss without a kept token to restart with. on_started() clears the flag, so a later
    // loss gets its own retry.
    if (sharing_again_ || read_restore_token(token_path()).empty()) {
        on_not_shared(why, "the screen is no longer shared");
        return;
    }
    loss_ = why;
    // sharing_ stays as it is during the wait, so the hook hears nothing yet. The frames are gone
    // already: pixel() gives CLR_INVALID and pointer() false.
    loss_grace_.start();
    // Here the change came first: one 400 ms ago explains the loss, and sharing starts again in
    // 300 ms. One 1500 ms ago does not, and only a new change within the grace time brings a
    // retry.
    if (std::chrono::steady_clock::now() - screens_changed_at_ <
        std::chrono::milliseconds(kLossGraceMs))
        settled_.start();
}

void Services::share_again() {
    loss_grace_.stop();
    settled_.stop();
    sharing_again_ = true;
    set_sharing(Sharing::Asking);
    portal_->start(read_restore_token(token_path()));
}

void Services::set_sharing(Sharing sharing) {
    // Repeats are dropped, so the hook hears of changes only, and it runs once sharing_ holds the
    // new state.
    if (sharing == sharing_) return;
    sharing_ = sharing;
    if (sharing_hook_) sharing_hook_(sharing);
}

void Services::on_started(int remote, const std::vector<CastStream>& streams,
                          const std::string& token) {
    if (!token.empty() && token != read_restore_token(token_path()) &&
        !write_restore_token(token_path(), token))
        std::fprintf(stderr, "zephalin: could not keep the consent to share the screen in %s\n",
                     token_path().c_str());
    sharing_again_ = false;
    std::vector<platform::Rect> areas;
    std::vector<std::uint32_t> nodes;
    for (const CastStream& stream : streams) {
        areas.push_back(stream.area);
        nodes.push_back(stream.node);
    }
    // Areas and nodes come from one loop, so an index means the same stream in both. The areas
    // must be in place before the streams connect, as ScreenFrames ignores an index it has no
    // entry for.
    frames_.set_areas(areas);
    streams_ = std::make_unique<PipeWireStreams>(frames_);
    if (!streams_->connect(remote, nodes)) {
        on_not_shared(streams_->failure(), "the screen is not shared");
        return;
    }
    notifier_ =
        std::make_unique<QSocketNotifier>(streams_->loop_descriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { on_stream_activity(); });
    set_sharing(Sharing::Shared);
}

void Services::on_stream_activity() {
    if (streams_ && !streams_->dispatch()) {
        // A copy, since on_lost() destroys the streams before it stores or prints the text.
        const std::string why = streams_->failure();
        // The notifier that called here goes later, and lets go of the socket now: the streams,
        // and with them the socket, are done with.
        notifier_->setEnabled(false);
        // release() empties notifier_, so that stop_streams() cannot delete the notifier in the
        // midst of its own signal; Qt deletes it once control is back in the event loop.
        notifier_.release()->deleteLater();
        on_lost(why);
    }
}

// Also when only the streams failed: the desktop would otherwise go on showing the screen as
// shared, and its session's end would report the loss a second time.
void Services::on_not_shared(const std::string& why, const char* what) {
    loss_grace_.stop();
    settled_.stop();
    sharing_again_ = false;
    portal_->stop();
    stop_streams();
    std::fprintf(stderr, "zephalin: %s (%s); %s\n", what, why.c_str(), kAskAgain);
    // Comes last, so that a hook that calls ask() at once starts from a cleared state and nothing
    // here undoes it.
    set_sharing(Sharing::NotShared);
}

void Services::stop_streams() {
    // The notifier goes first because it watches the streams' descriptor. Clearing the areas drops
    // the pixel pointers, which must not be read once the streams and their buffers are gone.
    notifier_.reset();
    streams_.reset();
    frames_.set_areas({});
}

bool Services::GetCursorPos(platform::Point& point) {
    // calls() chooses anew each time, so a change of sharing_ takes effect with the next call,
    // here and in the screen calls below. cast_calls_ works on this object's own Screen methods,
    // from pointer() to copy().
    return calls().GetCursorPos(point);
}

platform::Hwnd Services::WindowFromPoint(platform::Point point) {
    return calls().WindowFromPoint(point);
}

platform::Hdc Services::GetWindowDC(platform::Hwnd window) {
    return calls().GetWindowDC(window);
}

bool Services::GetWindowRect(platform::Hwnd window, platform::Rect& rect) {
    return calls().GetWindowRect(window, rect);
}

platform::Color Services::GetPixel(platform::Hdc dc, std::int32_t x, std::int32_t y) {
    return calls().GetPixel(dc, x, y);
}

int Services::ReleaseDC(platform::Hwnd window, platform::Hdc dc) {
    return calls().ReleaseDC(window, dc);
}

platform::Hwnd Services::GetDesktopWindow() {
    return calls().GetDesktopWindow();
}

platform::Hdc Services::GetDC(platform::Hwnd window) {
    return calls().GetDC(window);
}

bool Services::BitBlt(platform::Surface dest, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height, platform::Hdc src, std::int32_t x_src,
                      std::int32_t y_src, std::uint32_t rop) {
    return calls().BitBlt(dest, x, y, width, height, src, x_src, y_src, rop);
}

bool Services::pointer(platform::Point& point) {
    return sharing_ == Sharing::Shared && frames_.pointer(point);
}

platform::Hwnd Services::window_at(platform::Point) {
    return kScreen;
}

bool Services::window_rect(platform::Hwnd window, platform::Rect& rect) {
    if (window != kScreen) return false;
    const platform::Rect bounds = frames_.bounds();
    // The window starts at (0, 0) and not at the areas' corner, so that window and screen
    // coordinates are the same: a single monitor from 1920 to 3840 gives a width of 3840.
    rect = {0, 0, bounds.right, bounds.bottom};
    return true;
}

platform::Hwnd Services::desktop() {
    return kScreen;
}

platform::Color Services::pixel(platform::Point point) {
    return sharing_ == Sharing::Shared ? frames_.pixel(point) : platform::CLR_INVALID;
}

bool Services::copy(platform::Surface dest, const platform::BlitArea& request) {
    if (sharing_ != Sharing::Shared) return false;
    frames_.copy(dest, request.dest_x, request.dest_y, request.width, request.height,
                 {request.src_x, request.src_y});
    return true;
}

std::int16_t Services::GetKeyState(std::int32_t virtual_key) {
    // Whatever sharing_ says, this and the calls below go to x11_, which is held by reference and
    // so must outlive this object.
    return x11_.GetKeyState(virtual_key);
}

platform::KeyPresses Services::key_presses(std::int32_t virtual_key) {
    return x11_.key_presses(virtual_key);
}

void Services::Sleep(std::uint32_t milliseconds) {
    x11_.Sleep(milliseconds);
}

// The window is an X11 one: its bell is the X server's, as the compositor plays it.
void Services::MessageBeep() {
    x11_.MessageBeep();
}

bool Services::SetWindowPos(platform::Hwnd window, platform::Hwnd insert_after, std::int32_t x,
                            std::int32_t y, std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
    return x11_.SetWindowPos(window, insert_after, x, y, cx, cy, flags);
}

std::string Services::GetPrivateProfileString(std::string_view section, std::string_view key,
                                              std::string_view fallback, std::int32_t size,
                                              std::string_view path) {
    return x11_.GetPrivateProfileString(section, key, fallback, size, path);
}

std::vector<std::string> Services::GetPrivateProfileStrings(std::string_view section,
                                                            std::span<const std::string> keys,
                                                            std::string_view fallback,
                                                            std::int32_t size,
                                                            std::string_view path) {
    return x11_.GetPrivateProfileStrings(section, keys, fallback, size, path);
}

bool Services::WritePrivateProfileString(std::string_view section, std::string_view key,
                                         std::string_view value, std::string_view path) {
    return x11_.WritePrivateProfileString(section, key, value, path);
}

bool Services::WritePrivateProfileStrings(std::span<const platform::ProfileEntry> entries,
                                          std::string_view path) {
    return x11_.WritePrivateProfileStrings(entries, path);
}

std::vector<std::string> Services::list_files(std::string_view directory,
                                              std::string_view pattern) {
    return x11_.list_files(directory, pattern);
}

bool Services::delete_file(std::string_view path) {
    return x11_.delete_file(path);
}

bool Services::file_exists(std::string_view path) {
    return x11_.file_exists(path);
}

std::uint64_t Services::file_version(std::string_view path) {
    return x11_.file_version(path);
}

bool Services::move_data_directory() {
    return x11_.move_data_directory();
}

const std::string& Services::program_directory() {
    // token_path() builds on this too, so the kept token lies in the program directory of x11_.
    return x11_.program_directory();
}

}  // namespace zephalin::wayland
