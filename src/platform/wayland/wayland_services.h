// The platform services on a Wayland session: the window and everything else stay with the X11
// services (through Xwayland), while the pointer and the screen's pixels come from the desktop
// portal's screen cast. Where the desktop cannot cast the pointer, the X11 services read the
// screen as before, and see only X11 windows.
#pragma once

#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"
#include "platform/screen_calls.h"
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
    Unavailable,  // no pointer from the desktop: the X11 services read the screen
};

// From the environment a program inherits from its session.
bool session_is_wayland();

class Services final : public platform::Services, private platform::Screen {
  public:
    // Needs a Qt application. Reads the screen through x11's until the portal has answered;
    // everything else (files, keys, the window) is x11's.
    Services(platform::Services& x11, platform::Screen& x11_screen);
    ~Services() override;
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // Asks the desktop to share the screen; a consent given before is remembered by its token.
    void ask();
    // The monitors' layout or scale changed. A desktop ends its casts then; one that was shared
    // is set up again with the kept token, once, before its end counts as a loss.
    void screens_changed();
    Sharing sharing() const noexcept { return sharing_; }
    void set_sharing_hook(std::function<void(Sharing)> hook) { sharing_hook_ = std::move(hook); }
    // True while the desktop may show its dialog asking to share the screen, false after.
    void set_dialog_hook(std::function<void(bool)> hook) { dialog_hook_ = std::move(hook); }

    bool GetCursorPos(platform::Point& point) override;
    platform::Hwnd WindowFromPoint(platform::Point point) override;
    platform::Hdc GetWindowDC(platform::Hwnd window) override;
    bool GetWindowRect(platform::Hwnd window, platform::Rect& rect) override;
    platform::Color GetPixel(platform::Hdc dc, std::int32_t x, std::int32_t y) override;
    int ReleaseDC(platform::Hwnd window, platform::Hdc dc) override;
    std::int16_t GetKeyState(std::int32_t virtual_key) override;
    platform::KeyPresses key_presses(std::int32_t virtual_key) override;
    void Sleep(std::uint32_t milliseconds) override;
    void MessageBeep() override;
    void report(std::string_view message) override { x11_.report(message); }
    platform::Hwnd GetDesktopWindow() override;
    platform::Hdc GetDC(platform::Hwnd window) override;
    bool BitBlt(platform::Surface dest, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, platform::Hdc src, std::int32_t x_src, std::int32_t y_src,
                std::uint32_t rop) override;
    bool SetWindowPos(platform::Hwnd window, platform::Hwnd insert_after, std::int32_t x,
                      std::int32_t y, std::int32_t cx, std::int32_t cy,
                      std::uint32_t flags) override;

    std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                        std::string_view fallback, std::int32_t size,
                                        std::string_view path) override;
    std::vector<std::string> GetPrivateProfileStrings(std::string_view section,
                                                      std::span<const std::string> keys,
                                                      std::string_view fallback, std::int32_t size,
                                                      std::string_view path) override;
    bool WritePrivateProfileString(std::string_view section, std::string_view key,
                                   std::string_view value, std::string_view path) override;
    bool WritePrivateProfileStrings(std::span<const platform::ProfileEntry> entries,
                                    std::string_view path) override;
    std::vector<std::string> list_files(std::string_view directory,
                                        std::string_view pattern) override;
    bool delete_file(std::string_view path) override;
    bool file_exists(std::string_view path) override;
    std::uint64_t file_version(std::string_view path) override;
    bool move_data_directory() override;
    const std::string& program_directory() override;
    char path_separator() const override { return x11_.path_separator(); }
    std::size_t max_path_length() const override { return x11_.max_path_length(); }

  private:
    bool reads_x11() const noexcept { return sharing_ == Sharing::Unavailable; }
    platform::ScreenCalls& calls() { return reads_x11() ? x11_calls_ : cast_calls_; }

    // The screen as the cast shows it: one window, the whole screen.
    bool pointer(platform::Point& point) override;
    platform::Hwnd window_at(platform::Point point) override;
    bool window_rect(platform::Hwnd window, platform::Rect& rect) override;
    platform::Hwnd desktop() override;
    platform::Color pixel(platform::Point point) override;
    bool copy(platform::Surface dest, const platform::BlitArea& request) override;
    void set_sharing(Sharing sharing);
    void on_started(int remote, const std::vector<CastStream>& streams, const std::string& token);
    void on_not_shared(const std::string& why, const char* what);
    void on_lost(const std::string& why);
    void share_again();
    void on_stream_activity();
    void stop_streams();
    std::string token_path();

    platform::Services& x11_;
    platform::ScreenCalls x11_calls_;
    platform::ScreenCalls cast_calls_{*this};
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
