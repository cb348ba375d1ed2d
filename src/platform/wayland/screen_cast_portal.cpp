/*
 * Drives the portal's screen-cast conversation as a chain of asynchronous D-Bus calls, with step_
 * recording which answer is awaited. start() probes the portal's abilities, then creates a
 * session, selects sources, starts the cast and fetches the PipeWire descriptor, which goes to the
 * started hook. The middle three steps go through request() and continue in on_response(), since
 * their results come as a signal and not in the method reply. Errors meet in fail(), which either
 * retries from the probe after a pause or tells the failed hook. end_session() brings the object
 * back to Idle from any step.
 */
#include "platform/wayland/screen_cast_portal.h"

#include <fcntl.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <string>
#include <utility>

namespace zephalin::wayland {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

constexpr uint kMonitors = 1;
// A bit in the portal's AvailableCursorModes, and also the value sent as cursor_mode.
constexpr uint kCursorAsMetadata = 4;
constexpr uint kPersistUntilRevoked = 2;
constexpr uint kResponseCancelled = 1;
// persist_mode came with version 4 of the interface.
constexpr uint kFirstPersistingVersion = 4;
// A backend the bus has just started again takes a moment to offer its interfaces.
constexpr int kRetries = 3;
constexpr int kRetryDelayMs = 1000;

QDBusConnection bus() {
    return QDBusConnection::sessionBus();
}

// A portal whose backend went away (as GNOME's may when a client dies while its dialog is open)
// fails the next call once; the bus starts the backend again for the call after.
bool worth_retrying(const QDBusError& error) {
    return error.type() == QDBusError::UnknownInterface ||
           error.type() == QDBusError::UnknownMethod || error.type() == QDBusError::ServiceUnknown;
}

// Returns false and leaves both numbers as they were when the value is missing or is no D-Bus
// structure, so callers set their defaults first.
bool read_pair(const QVariant& value, int& first, int& second) {
    if (!value.canConvert<QDBusArgument>()) return false;
    // The const matters: QDBusArgument overloads beginStructure() and its kin, and the const
    // versions read while the others write.
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginStructure();
    argument >> first >> second;
    argument.endStructure();
    return true;
}

// Turns the portal's array of node and properties pairs into streams with their areas. A value of
// another type gives an empty list, which on_response() treats as nothing shared.
std::vector<CastStream> read_streams(const QVariant& value) {
    std::vector<CastStream> streams;
    if (!value.canConvert<QDBusArgument>()) return streams;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> node >> properties;
        argument.endStructure();
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        read_pair(properties.value(QStringLiteral("position")), x, y);
        read_pair(properties.value(QStringLiteral("size")), width, height);
        // Position and size become edges: position 1920, 0 with size 2560, 1440 gives the area
        // 1920, 0, 4480, 1440. A missing property counts as zeros.
        streams.push_back({node, {x, y, x + width, y + height}});
    }
    argument.endArray();
    return streams;
}

std::string text(const QString& value) {
    return value.toStdString();
}

}  // namespace

// The retry timer leads back to probe(), so each retry goes through the whole conversation again.
// The service watcher notices a portal that leaves the bus, which would otherwise leave an awaited
// signal pending for good.
ScreenCastPortal::ScreenCastPortal(Hooks hooks) : hooks_(std::move(hooks)) {
    retry_.setSingleShot(true);
    retry_.setInterval(kRetryDelayMs);
    connect(&retry_, &QTimer::timeout, this, &ScreenCastPortal::probe);
    portal_watcher_ =
        new QDBusServiceWatcher(kPortal, bus(), QDBusServiceWatcher::WatchForUnregistration, this);
    connect(portal_watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            &ScreenCastPortal::on_portal_vanished);
}

// May still call the dialog hook, if a dialog was announced, so whatever that hook refers to must
// be alive here.
ScreenCastPortal::~ScreenCastPortal() {
    end_session();
}

// Refills the retries: one first attempt and up to three more. A retry left waiting from an
// earlier start is cancelled, so that two probes do not run side by side.
void ScreenCastPortal::start(const std::string& restore_token) {
    end_session();
    restore_token_ = QString::fromStdString(restore_token);
    retries_left_ = kRetries;
    retry_.stop();
    probe();
}

void ScreenCastPortal::stop() {
    retry_.stop();
    end_session();
}

void ScreenCastPortal::probe() {
    // A call on a bus that never connected is never answered, not even with an error.
    if (!bus().isConnected()) {
        // The step is set before the hook is called, so that a start() made from inside the hook
        // is not overwritten afterwards.
        step_ = Step::Idle;
        hooks_.unavailable("there is no session bus to find a desktop portal on (" +
                           text(bus().lastError().message()) + ")");
        return;
    }
    // Reads all properties of the interface in one call; on_probed() needs both the cursor modes
    // and the version.
    step_ = Step::Probing;
    QDBusMessage message = QDBusMessage::createMethodCall(
        kPortal, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("GetAll"));
    message.setArguments({kScreenCast});
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &ScreenCastPortal::on_probed);
}

void ScreenCastPortal::on_probed(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    // A reply that arrives after stop() finds the step Idle and is dropped.
    if (step_ != Step::Probing) return;
    const QDBusPendingReply<QVariantMap> reply = *call;
    if (reply.isError()) {
        step_ = Step::Idle;
        hooks_.unavailable("no desktop portal offers screen casting (" +
                           text(reply.error().message()) + ")");
        return;
    }
    const QVariantMap properties = reply.value();
    const uint modes = properties.value(QStringLiteral("AvailableCursorModes")).toUInt();
    const uint version = properties.value(QStringLiteral("version")).toUInt();
    // A portal without this property reads as 0 and fails the test, as does a missing version
    // below.
    if (!(modes & kCursorAsMetadata)) {
        step_ = Step::Idle;
        hooks_.unavailable("the desktop's screen-cast portal does not report the pointer's place");
        return;
    }
    if (version < kFirstPersistingVersion) {
        step_ = Step::Idle;
        hooks_.unavailable("the desktop's screen-cast portal is version " +
                           std::to_string(version) +
                           ", which cannot keep the consent to share the screen");
        return;
    }
    // The session gets a token of its own, apart from the one request() makes for the call: on a
    // fresh object these are zephalin1 and zephalin2.
    request(Step::CreatingSession, QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), next_token()}});
}

// The serial is never reset, so a new attempt does not reuse the request path of an earlier one.
QString ScreenCastPortal::next_token() {
    return QStringLiteral("zephalin%1").arg(++serial_);
}

// Makes one portal call whose result comes as a Response signal. The step is the one whose answer
// is now awaited, and on_response() picks its next move by it. The options are appended as the
// last argument, so callers pass only what stands before them.
void ScreenCastPortal::request(Step step, const QString& method, QList<QVariant> arguments,
                               QVariantMap options) {
    step_ = step;
    const QString token = next_token();
    options.insert(QStringLiteral("handle_token"), token);
    // The answer comes as a signal on a path made from our bus name and the token; listening
    // before the call leaves no moment in which it could be missed.
    QString sender = bus().baseService().mid(1);
    // For a bus name of :1.42 the sender becomes 1_42, and the path ends in /request/1_42/
    // followed by the token.
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    request_path_ = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    bus().connect(kPortal, request_path_, kRequest, QStringLiteral("Response"), this,
                  SLOT(on_response(uint, QVariantMap)));
    arguments.append(options);
    QDBusMessage message =
        QDBusMessage::createMethodCall(kPortal, kPortalPath, kScreenCast, method);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &ScreenCastPortal::on_reply);
}

// Only errors matter here, because a successful reply just means that a Response signal will
// follow.
void ScreenCastPortal::on_reply(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    if (!reply.isError()) return;
    // A backend that is starting again says nothing about the token.
    const bool transient = worth_retrying(reply.error());
    // A lasting error while selecting sources may be the token's fault, so the attempt is repeated
    // without it before giving up.
    if (!transient && ask_without_token()) return;
    fail(QStringLiteral("the desktop portal refused the call: ") + reply.error().message(), false,
         transient);
}

// Moves the conversation on one step per signal. The subscription is dropped first, while
// request_path_ still names the answered request; the next request() overwrites it.
void ScreenCastPortal::on_response(uint response, const QVariantMap& results) {
    bus().disconnect(kPortal, request_path_, kRequest, QStringLiteral("Response"), this,
                     SLOT(on_response(uint, QVariantMap)));
    if (response != 0) {
        // A cancelled dialog is the user's answer and is neither retried nor blamed on the token.
        // Other failures first drop the token, if one was sent with the selection, and otherwise
        // use up a retry.
        if (response != kResponseCancelled && ask_without_token()) return;
        if (response == kResponseCancelled)
            fail(QStringLiteral("sharing the screen was refused"), true);
        else
            fail(QStringLiteral("the desktop could not share the screen"), false, true);
        return;
    }
    switch (step_) {
        case Step::CreatingSession: {
            // The handle is kept as the path for the calls that follow and for closing the
            // session, and its Closed signal is watched from here on.
            session_ = results.value(QStringLiteral("session_handle")).toString();
            bus().connect(kPortal, session_, kSession, QStringLiteral("Closed"), this,
                          SLOT(on_session_closed()));
            QVariantMap options{
                {QStringLiteral("types"), kMonitors},
                {QStringLiteral("multiple"), true},
                {QStringLiteral("cursor_mode"), kCursorAsMetadata},
                {QStringLiteral("persist_mode"), kPersistUntilRevoked},
            };
            if (!restore_token_.isEmpty())
                options.insert(QStringLiteral("restore_token"), restore_token_);
            request(Step::SelectingSources, QStringLiteral("SelectSources"),
                    {QVariant::fromValue(QDBusObjectPath(session_))}, options);
            break;
        }
        case Step::SelectingSources:
            // Announced just before Start, the call during which the desktop may ask the user, and
            // withdrawn when its response arrives.
            set_dialog(true);
            request(Step::Starting, QStringLiteral("Start"),
                    {QVariant::fromValue(QDBusObjectPath(session_)), QString()}, {});
            break;
        case Step::Starting: {
            set_dialog(false);
            streams_ = read_streams(results.value(QStringLiteral("streams")));
            // May be empty if the desktop gave no token; it is passed to the started hook either
            // way.
            new_token_ = results.value(QStringLiteral("restore_token")).toString();
            if (streams_.empty()) {
                fail(QStringLiteral("the desktop shared no monitor"));
                return;
            }
            step_ = Step::Opening;
            // This call returns its descriptor in the method reply itself, so it bypasses
            // request() and has its own handler.
            QDBusMessage message = QDBusMessage::createMethodCall(
                kPortal, kPortalPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
            message.setArguments({QVariant::fromValue(QDBusObjectPath(session_)), QVariantMap{}});
            auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(message), this);
            connect(watcher, &QDBusPendingCallWatcher::finished, this,
                    &ScreenCastPortal::on_remote);
            break;
        }
        default:
            break;
    }
}

void ScreenCastPortal::on_remote(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    if (step_ != Step::Opening) return;
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    // The reply object closes its descriptor when it goes away, so the started hook gets a
    // duplicate of its own. The duplicate is close-on-exec, to keep it from leaking into child
    // processes.
    const int remote = reply.isError() || !reply.value().isValid()
                           ? -1
                           : ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (remote < 0) {
        fail(QStringLiteral("the desktop portal gave no PipeWire remote"));
        return;
    }
    // Set before the hook, so that a stop() made inside it is not undone.
    step_ = Step::Cast;
    hooks_.started(remote, streams_, text(new_token_));
}

void ScreenCastPortal::on_session_closed() {
    if (step_ == Step::Idle) return;
    // Remembered now because end_session() and fail() reset the step. Only a cast that was running
    // is reported as closed; anything earlier is a failed request.
    const bool was_cast = step_ == Step::Cast;
    // The session is already gone, and an empty handle keeps end_session() from sending it a
    // Close.
    session_.clear();
    if (was_cast) {
        end_session();
        hooks_.closed("the desktop stopped sharing the screen");
    } else {
        fail(QStringLiteral("the desktop closed the screen-cast session"));
    }
}

void ScreenCastPortal::on_portal_vanished() {
    if (step_ == Step::Idle) return;
    const bool was_cast = step_ == Step::Cast;
    session_.clear();
    if (was_cast) {
        end_session();
        hooks_.closed("the desktop portal stopped");
    } else {
        // Unlike a session closed by the desktop, this may be retried, since the bus can start the
        // portal again.
        fail(QStringLiteral("the desktop portal stopped"), false, true);
    }
}

// A token the desktop cannot use (malformed, or from another desktop) fails the selection; only
// the user's consent can stand in for it.
bool ScreenCastPortal::ask_without_token() {
    // Returns true when it has taken over and started anew, and the caller must then do nothing
    // more. As the token is cleared below, this happens at most once per start().
    if (step_ != Step::SelectingSources || restore_token_.isEmpty()) return false;
    end_session();
    restore_token_.clear();
    if (hooks_.token_rejected) hooks_.token_rejected();
    probe();
    return true;
}

// Cleans up before anything else, so the hook finds the object Idle. With may_retry the first
// three failures after a start() pass silently and the fourth reaches the hook.
void ScreenCastPortal::fail(const QString& why, bool refused, bool may_retry) {
    end_session();
    if (may_retry && retries_left_ > 0) {
        --retries_left_;
        // The wait counts as probing and not as Idle, so the request is still seen as under way
        // until the timer fires.
        step_ = Step::Probing;
        retry_.start();
        return;
    }
    hooks_.failed(text(why), refused);
}

// Calls the hook only when the state changes, so end_session() can pass false at any time without
// repeated notices.
void ScreenCastPortal::set_dialog(bool may_show) {
    if (std::exchange(dialog_, may_show) != may_show && hooks_.dialog) hooks_.dialog(may_show);
}

// Harmless when nothing is open, as each part checks its own path first. It does not touch the
// retry timer; start() and stop() do that themselves.
void ScreenCastPortal::end_session() {
    set_dialog(false);
    if (!request_path_.isEmpty()) {
        bus().disconnect(kPortal, request_path_, kRequest, QStringLiteral("Response"), this,
                         SLOT(on_response(uint, QVariantMap)));
        request_path_.clear();
    }
    if (!session_.isEmpty()) {
        // Unsubscribed before Close is sent, so that our own closing does not come back as the
        // desktop's.
        bus().disconnect(kPortal, session_, kSession, QStringLiteral("Closed"), this,
                         SLOT(on_session_closed()));
        bus().send(
            QDBusMessage::createMethodCall(kPortal, session_, kSession, QStringLiteral("Close")));
        session_.clear();
    }
    step_ = Step::Idle;
}

}  // namespace zephalin::wayland
