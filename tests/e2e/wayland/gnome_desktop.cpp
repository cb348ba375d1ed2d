/*
 * Drives the headless compositor over D-Bus and reads its monitor back through PipeWire. The
 * constructor opens a remote-desktop session, ties a screen cast to it and connects the cast's
 * stream to `frames_`. Input then goes out as Notify calls on the session, and pixels are read
 * from `frames_`, which has to be pumped first. The free functions for the grant and the scale
 * work through shell commands and need no GnomeDesktop.
 */
#include "tests/e2e/wayland/gnome_desktop.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QUuid>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/wayland/pipewire_streams.h"

namespace zephalin::e2e {

namespace {

// Both names serve as bus name and as interface; the session and stream interfaces are made by
// adding ".Session" or ".Stream".
const QString kMutterRemoteDesktop = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kMutterScreenCast = QStringLiteral("org.gnome.Mutter.ScreenCast");
constexpr int kLeftButton = 0x110;  // BTN_LEFT

QDBusConnection bus() {
    return QDBusConnection::sessionBus();
}

// Blocks until the reply is there. An error reply, a timeout included, becomes an exception that
// starts with the method's name, so callers can read the reply's arguments without checking its
// type.
QDBusMessage call_on(const QString& service, const QString& path, const QString& interface,
                     const QString& method, const QList<QVariant>& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus().call(message);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw std::runtime_error(
            (method + QStringLiteral(": ") + reply.errorMessage()).toStdString());
    return reply;
}

// `value(0)` gives an invalid variant for a reply without arguments, so the result is then an
// empty path, not an access out of range.
QString path_of(const QDBusMessage& reply) {
    return reply.arguments().value(0).value<QDBusObjectPath>().path();
}

// The session's PipeWire, as any client finds it.
int connect_to_pipewire() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime) throw std::runtime_error("XDG_RUNTIME_DIR is not set");
    const std::string path = std::string(runtime) + "/pipewire-0";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    // Close-on-exec keeps the socket out of the programs that the tests and the shell commands
    // below start.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // `connect` runs only with a valid descriptor, and the failure branch closes only one that was
    // opened.
    if (fd < 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot connect to PipeWire at " + path);
    }
    return fd;
}

// Keysyms sent to the headless compositor never reached the focused window here; the keys'
// evdev codes do.
uint evdev_code(unsigned long keysym) {
    // A keysym without an entry throws while the arguments are being built, so no key event is
    // sent for it. A test that needs another key adds its code here.
    switch (keysym) {
        case kAltL:
            return 56;  // KEY_LEFTALT
        case kEscape:
            return 1;  // KEY_ESC
        case kSlash:
            return 53;  // KEY_SLASH
        default:
            throw std::invalid_argument("no evdev code for this keysym");
    }
}

Rgb rgb_of(platform::Color color) {
    return Rgb::from_color_value(static_cast<std::uint32_t>(color));
}

}  // namespace

GnomeDesktop::GnomeDesktop() {
    remote_desktop_ =
        path_of(call_on(kMutterRemoteDesktop, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                        kMutterRemoteDesktop, QStringLiteral("CreateSession"), {}));
    // `Get` wraps the property in a D-Bus variant, hence the extra unwrapping before the string
    // can be read.
    const QDBusMessage id =
        call_on(kMutterRemoteDesktop, remote_desktop_,
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                {kMutterRemoteDesktop + QStringLiteral(".Session"), QStringLiteral("SessionId")});
    const QString session_id = id.arguments().value(0).value<QDBusVariant>().variant().toString();
    // The id binds the cast to the remote-desktop session: the single `Start` below sets off both,
    // and the session accepts the cast's stream as the reference for absolute pointer positions.
    screen_cast_ =
        path_of(call_on(kMutterScreenCast, QStringLiteral("/org/gnome/Mutter/ScreenCast"),
                        kMutterScreenCast, QStringLiteral("CreateSession"),
                        {QVariantMap{{QStringLiteral("remote-desktop-session-id"), session_id}}}));
    // The pointer stays out of these frames: they show what lies under it.
    stream_ = path_of(
        call_on(kMutterScreenCast, screen_cast_, kMutterScreenCast + QStringLiteral(".Session"),
                QStringLiteral("RecordMonitor"),
                {QStringLiteral("Meta-0"),
                 QVariantMap{{QStringLiteral("cursor-mode"), QVariant::fromValue(0u)}}}));
    // Connected before `Start`, because the signal with the PipeWire node comes once the cast runs
    // and would otherwise be missed.
    bus().connect(kMutterScreenCast, stream_, kMutterScreenCast + QStringLiteral(".Stream"),
                  QStringLiteral("PipeWireStreamAdded"), &announcement_, SLOT(added(uint)));
    call(QStringLiteral("Start"), {});
    if (!eventually(
            [this] {
                // The signal reaches `announcement_` through Qt's event loop, which nothing else
                // runs during this wait.
                QCoreApplication::processEvents();
                return announcement_.node.has_value();
            },
            kStartPatience))
        throw std::runtime_error("the compositor announced no stream");
    frames_.set_areas({{0, 0, kMonitorSize.width, kMonitorSize.height}});
    pipewire_ = std::make_unique<wayland::PipeWireStreams>(frames_);
    if (!pipewire_->connect(connect_to_pipewire(), {*announcement_.node}))
        throw std::runtime_error("no stream of the monitor: " + pipewire_->failure());
}

GnomeDesktop::~GnomeDesktop() {
    // The streams were built on `frames_` and go first, while it still exists and before the
    // compositor ends the cast.
    pipewire_.reset();
    try {
        // The session may be gone already, as after a change of scale. The error is swallowed
        // because an exception leaving a destructor ends the process.
        call(QStringLiteral("Stop"), {});
    } catch (const std::exception&) {
    }
}

void GnomeDesktop::call(const QString& method, const QList<QVariant>& arguments) {
    call_on(kMutterRemoteDesktop, remote_desktop_,
            kMutterRemoteDesktop + QStringLiteral(".Session"), method, arguments);
}

// After the constructor, nothing else in this class dispatches the streams, so each method that
// reads pixels calls this first.
void GnomeDesktop::pump() {
    QCoreApplication::processEvents();
    pipewire_->dispatch();
}

void GnomeDesktop::move_pointer(Point to) {
    // The casts to double matter: the variant's type decides the D-Bus signature, and an int would
    // not match the method's.
    call(QStringLiteral("NotifyPointerMotionAbsolute"),
         {stream_, static_cast<double>(to.x), static_cast<double>(to.y)});
}

void GnomeDesktop::nudge_pointer(int dx, int dy) {
    call(QStringLiteral("NotifyPointerMotionRelative"),
         {static_cast<double>(dx), static_cast<double>(dy)});
}

// At a hand's pace: Qt takes a press that comes in the same moment as the move before it, or a
// release in the same moment as its press, for no click at all.
void GnomeDesktop::click(Point at) {
    constexpr auto kPace = std::chrono::milliseconds(30);
    move_pointer(at);
    std::this_thread::sleep_for(kPace);
    call(QStringLiteral("NotifyPointerButton"), {kLeftButton, true});
    std::this_thread::sleep_for(kPace);
    call(QStringLiteral("NotifyPointerButton"), {kLeftButton, false});
    // This pause separates the release from whatever the caller sends next; a click thus takes at
    // least 90 ms.
    std::this_thread::sleep_for(kPace);
}

void GnomeDesktop::press_key(unsigned long keysym) {
    call(QStringLiteral("NotifyKeyboardKeycode"), {evdev_code(keysym), true});
}

void GnomeDesktop::release_key(unsigned long keysym) {
    call(QStringLiteral("NotifyKeyboardKeycode"), {evdev_code(keysym), false});
}

Rgb GnomeDesktop::pixel_at(Point at) {
    pump();
    return rgb_of(frames_.pixel({at.x, at.y}));
}

// Each attempt pumps once, then stops at the first pixel that differs. An area without width or
// height passes at once.
bool GnomeDesktop::shows(Rect area, Rgb color, std::chrono::milliseconds patience) {
    return eventually(
        [&] {
            pump();
            for (int y = area.y; y < area.y + area.height; ++y)
                for (int x = area.x; x < area.x + area.width; ++x)
                    if (rgb_of(frames_.pixel({x, y})) != color) return false;
            return true;
        },
        patience);
}

// Waits for no particular content: it pumps once and copies the 1280 x 1024 pixels as they stand.
Image GnomeDesktop::screenshot() {
    pump();
    Image image(kMonitorSize.width, kMonitorSize.height);
    for (int y = 0; y < kMonitorSize.height; ++y)
        for (int x = 0; x < kMonitorSize.width; ++x)
            image.set({x, y}, rgb_of(frames_.pixel({x, y})));
    return image;
}

std::string grant_screen_cast() {
    // Without braces the UUID is only hex digits and hyphens, so it can stand unquoted in the
    // shell command.
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // What the portal's GNOME backend stores once the user has chosen the virtual monitor:
    // (suv), its name, a version and its own record of the choice.
    const QString command =
        QStringLiteral(
            "gdbus call --session -d org.freedesktop.impl.portal.PermissionStore -o "
            "/org/freedesktop/impl/portal/PermissionStore -m "
            "org.freedesktop.impl.portal.PermissionStore.Set screencast true %1 \"{'': ['yes']}\" "
            "\"<('GNOME', uint32 1, <(int64 0, int64 0, [(uint32 0, uint32 1, "
            "<'MetaVendor:MetaVirtualMonitor:0x00'>)])>)>\" >/dev/null")
            .arg(token);
    if (std::system(command.toStdString().c_str()) != 0)
        throw std::runtime_error("the permission store did not take the screen-cast grant");
    return token.toStdString();
}

namespace {

// A command that cannot be started gives an empty string, and the exit status is not looked at.
// `nearest_scale` then finds no match and reports no scale.
std::string output_of(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    std::array<char, 4096> chunk{};
    while (const std::size_t read = std::fread(chunk.data(), 1, chunk.size(), pipe))
        output.append(chunk.data(), read);
    ::pclose(pipe);
    return output;
}

const char* const kDisplayConfig =
    "gdbus call --session -d org.gnome.Mutter.DisplayConfig -o /org/gnome/Mutter/DisplayConfig "
    "-m org.gnome.Mutter.DisplayConfig.";

// The serial of the monitors' state and the supported scale nearest to `wanted`, written as
// the compositor wrote it: it takes only its own values.
std::optional<std::pair<std::string, std::string>> nearest_scale(double wanted) {
    const std::string state = output_of(std::string(kDisplayConfig) + "GetCurrentState");
    std::smatch serial;
    std::smatch scales;
    // The serial is the number that opens the reply: "(uint32 7, ..." gives "7". The scales are
    // the bracketed list of the first 60 Hz mode: "60.0, 1.0, [1.0, 1.25, 1.5]" gives "1.0, 1.25,
    // 1.5".
    if (!std::regex_search(state, serial, std::regex(R"(^\(uint32 (\d+),)")) ||
        !std::regex_search(state, scales, std::regex(R"(60\.0, [0-9.]+, \[([^\]]*)\])")))
        return std::nullopt;
    std::string best;
    std::istringstream list(scales[1].str());
    // `std::ws` drops the blank after each comma, so the text kept is "1.25" and not " 1.25". On a
    // tie the earlier scale stays.
    for (std::string scale; std::getline(list >> std::ws, scale, ',');)
        if (best.empty() ||
            std::abs(std::stod(scale) - wanted) < std::abs(std::stod(best) - wanted))
            best = scale;
    // For 1.25, an offered 1.2475 is near enough, but a list of only 1.0 and 2.0 gives nothing,
    // which lets the caller poll again.
    if (best.empty() || std::abs(std::stod(best) - wanted) > 0.01) return std::nullopt;
    return std::pair{serial[1].str(), best};
}

}  // namespace

void set_monitor_scale(double wanted) {
    // Comes first, since the compositor offers fractional scales only with this feature on.
    if (std::system("gsettings set org.gnome.mutter experimental-features "
                    "\"['scale-monitor-framebuffer']\"") != 0)
        throw std::runtime_error("mutter's settings cannot be changed");
    std::optional<std::pair<std::string, std::string>> scale;
    // The new scales may take a moment to appear. Each try reads serial and scale from the same
    // reply, as the compositor refuses a configuration with an outdated serial.
    if (!eventually([&] { return (scale = nearest_scale(wanted)).has_value(); }))
        throw std::runtime_error("the monitor offers no scale near " + std::to_string(wanted));
    // The mode's text repeats `kMonitorSize`, so the two must change together.
    const std::string apply = std::string(kDisplayConfig) + "ApplyMonitorsConfig " + scale->first +
                              " 1 \"[(0, 0, " + scale->second +
                              ", uint32 0, true, [('Meta-0', '1280x1024@60.000', @a{sv} {})])]\" "
                              "\"@a{sv} {}\" >/dev/null";
    if (std::system(apply.c_str()) != 0)
        throw std::runtime_error("the compositor did not take the scale " + scale->second);
}

// A name nobody owns brings an error reply, returned here as no value instead of thrown, so that
// tests can poll until a service has gone.
std::optional<pid_t> bus_owner(const std::string& name) {
    const QDBusReply<uint> pid = bus().interface()->servicePid(QString::fromStdString(name));
    if (!pid.isValid()) return std::nullopt;
    return static_cast<pid_t>(pid.value());
}

}  // namespace zephalin::e2e
