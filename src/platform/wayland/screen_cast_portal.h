// The desktop portal's ScreenCast interface over the session bus: every call is asynchronous,
// so the window keeps running while the desktop's dialog is open.
#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/services.h"

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace zephalin::wayland {

struct CastStream {
    std::uint32_t node = 0;
    platform::Rect area;
};

class ScreenCastPortal final : public QObject {
    Q_OBJECT

  public:
    struct Hooks {
        // The portal cannot cast the pointer's position (or there is no portal).
        std::function<void(const std::string& why)> unavailable;
        // Takes the PipeWire remote's descriptor.
        std::function<void(int remote, const std::vector<CastStream>& streams,
                           const std::string& restore_token)>
            started;
        // refused: the user said no.
        std::function<void(const std::string& why, bool refused)> failed;
        // A cast that had started ended from the desktop's side.
        std::function<void(const std::string& why)> closed;
        // The desktop would not take the kept token; the request goes on without it.
        std::function<void()> token_rejected;
        // While true the desktop may show its dialog (a kept token may spare it).
        std::function<void(bool may_show)> dialog;
    };

    explicit ScreenCastPortal(Hooks hooks);
    ~ScreenCastPortal() override;

    // Asks for all monitors with the pointer as metadata, remembered by the desktop; the token
    // of an earlier consent may spare the dialog. Ends an earlier request or cast first.
    void start(const std::string& restore_token);
    // Ends the request or cast under way, and tells no hook.
    void stop();

  private slots:
    void on_response(uint response, const QVariantMap& results);
    void on_session_closed();
    void on_portal_vanished();

  private:
    enum class Step { Idle, Probing, CreatingSession, SelectingSources, Starting, Opening, Cast };

    void probe();
    void on_probed(QDBusPendingCallWatcher* call);
    void request(Step step, const QString& method, QList<QVariant> arguments, QVariantMap options);
    void on_reply(QDBusPendingCallWatcher* call);
    void on_remote(QDBusPendingCallWatcher* call);
    void fail(const QString& why, bool refused = false, bool may_retry = false);
    bool ask_without_token();
    void end_session();
    void set_dialog(bool may_show);
    QString next_token();

    Hooks hooks_;
    Step step_ = Step::Idle;
    QString restore_token_;
    QString session_;
    QString request_path_;
    std::vector<CastStream> streams_;
    QString new_token_;
    int retries_left_ = 0;
    bool dialog_ = false;
    QTimer retry_;
    unsigned serial_ = 0;
    QDBusServiceWatcher* portal_watcher_ = nullptr;
};

}  // namespace zephalin::wayland
