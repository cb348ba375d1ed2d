// Drives a headless GNOME session from outside through the compositor's own remote-desktop and
// screen-cast interfaces: the pointer, its button and keys as a user's, and what the monitor
// shows. Needs a Qt application for the session bus.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/wayland/screen_frames.h"
#include "tests/e2e/harness.h"

namespace zephalin::wayland {
class PipeWireStreams;
}

namespace zephalin::e2e {

inline constexpr Size kMonitorSize{1280, 1024};

class StreamAnnouncement : public QObject {
    Q_OBJECT

  public:
    std::optional<std::uint32_t> node;

  public slots:
    void added(uint node_id) { node = node_id; }
};

class GnomeDesktop {
  public:
    // Throws when the compositor does not answer. The stream sends frames as the screen changes,
    // so pixels are known once something has changed.
    GnomeDesktop();
    ~GnomeDesktop();
    GnomeDesktop(const GnomeDesktop&) = delete;
    GnomeDesktop& operator=(const GnomeDesktop&) = delete;

    void move_pointer(Point to);
    // As a mouse moves: by a distance, not to a place.
    void nudge_pointer(int dx, int dy);
    void click(Point at);
    void press_key(unsigned long keysym);
    void release_key(unsigned long keysym);
    // The monitor's pixel, from a frame that came after the call.
    Rgb pixel_at(Point at);
    // Polls the monitor until the area is one colour all over.
    bool shows(Rect area, Rgb color, std::chrono::milliseconds patience = kPatience);
    Image screenshot();

  private:
    void call(const QString& method, const QList<QVariant>& arguments);
    void pump();

    QString remote_desktop_;
    QString screen_cast_;
    QString stream_;
    StreamAnnouncement announcement_;
    wayland::ScreenFrames frames_;
    std::unique_ptr<wayland::PipeWireStreams> pipewire_;
};

// Lets the desktop share its one monitor without a dialog for a consent kept under this token,
// as if it had been approved before; the token is a new UUID.
std::string grant_screen_cast();

// Gives the one monitor the scale it supports nearest to `wanted` (fractional ones with mutter's
// framebuffer scaling, which this turns on); every screen cast ends with the change, a
// GnomeDesktop's too. Throws when the compositor refuses.
void set_monitor_scale(double wanted);

// The process that owns a name on the session bus.
std::optional<pid_t> bus_owner(const std::string& name);

}  // namespace zephalin::e2e
