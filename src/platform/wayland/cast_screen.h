// The screen on a Wayland session: the window and everything else stay with X11 (through
// Xwayland), while the pointer and the screen's pixels come from the desktop portal's screen
// cast. Where the desktop cannot cast the pointer, X11 reads the screen as before, and sees only
// X11 windows.
#pragma once

#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_services.h"
#include "platform/screen.h"
#include "platform/wayland/screen_frames.h"

class QSocketNotifier;

namespace zephalin::wayland {

class PipeWireStreams;
class ScreenCastPortal;
struct CastStream;

enum class Sharing : std::uint8_t {
    Asking,       // the request (and perhaps the desktop's dialog) is under way
    Shared,       // frames arrive
    NotShared,    // refused, failed or ended: nothing can be read until the user asks again
    Unavailable,  // no pointer from the desktop: X11 reads the screen
};

// From the environment a program inherits from its session.
bool session_is_wayland();

class CastScreen final : public platform::Screen {
  public:
    // Needs a Qt application. Reads nothing until the desktop shares its screen, and through x11
    // where it cannot cast the pointer; the consent to share is kept among files.
    CastScreen(platform::Screen& x11, platform::FileServices& files);
    ~CastScreen() override;
    CastScreen(const CastScreen&) = delete;
    CastScreen& operator=(const CastScreen&) = delete;

    // Asks the desktop to share the screen; a consent given before is remembered by its token.
    void ask();
    // The monitors' layout or scale changed. A desktop ends its casts then; one that was shared
    // is set up again with the kept token, once, before its end counts as a loss.
    void screens_changed();
    Sharing sharing() const noexcept { return sharing_; }
    void set_sharing_hook(std::function<void(Sharing)> hook) { sharing_hook_ = std::move(hook); }
    // True while the desktop may show its dialog asking to share the screen, false after.
    void set_dialog_hook(std::function<void(bool)> hook) { dialog_hook_ = std::move(hook); }

    // The screen as the cast shows it, one window, the whole screen; or as X11 shows it.
    bool pointer(platform::Point& point) override;
    platform::Hwnd window_at(platform::Point point) override;
    bool window_rect(platform::Hwnd window, platform::Rect& rect) override;
    platform::Hwnd desktop() override;
    platform::Color pixel(platform::Point point) override;
    bool copy(platform::Surface dest, const platform::BlitArea& request) override;

  private:
    bool reads_x11() const noexcept { return sharing_ == Sharing::Unavailable; }
    void set_sharing(Sharing sharing);
    void on_started(int remote, const std::vector<CastStream>& streams, const std::string& token);
    void on_not_shared(const std::string& why, const char* what);
    void on_lost(const std::string& why);
    void share_again();
    void on_stream_activity();
    void stop_streams();
    std::string token_path();

    platform::Screen& x11_;
    platform::FileServices& files_;
    Sharing sharing_ = Sharing::Asking;
    std::function<void(Sharing)> sharing_hook_;
    std::function<void(bool)> dialog_hook_;
    ScreenFrames frames_;
    std::unique_ptr<PipeWireStreams> streams_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<ScreenCastPortal> portal_;
    // A loss waits a while for a change of the screens that would explain it, and sharing
    // starts again once the screens have settled.
    QTimer loss_grace_;
    QTimer settled_;
    std::string loss_;
    std::chrono::steady_clock::time_point screens_changed_at_;
    bool sharing_again_ = false;
};

}  // namespace zephalin::wayland
