// A desktop portal that offers a screen cast and does nothing more: it answers for the ScreenCast
// interface's properties as it is told and refuses every method. One line on stdout once it is
// on the session bus, then one for each call it gets.
//   zephalin_portal_stand_in <AvailableCursorModes> <version>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QVariantMap>
#include <cstdio>
#include <cstdlib>

namespace {

// The service name and object path under which clients look up the desktop portal, then the two
// interfaces that matter here: the one being offered and the standard one through which its
// properties are read.
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// A virtual object gets the raw messages sent to its path, so calls to the standard Properties and
// Introspectable interfaces reach handleMessage too and can be logged and answered there.
class StandIn final : public QDBusVirtualObject {
  public:
    // The values are kept as uint so that they go out with the D-Bus type u that introspect
    // declares; an int would go out as i.
    StandIn(uint cursor_modes, uint version)
        : properties_{{QStringLiteral("AvailableCursorModes"), cursor_modes},
                      {QStringLiteral("AvailableSourceTypes"), 1u},
                      {QStringLiteral("version"), version}} {}

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.portal.ScreenCast\">"
            "<property name=\"AvailableSourceTypes\" type=\"u\" access=\"read\"/>"
            "<property name=\"AvailableCursorModes\" type=\"u\" access=\"read\"/>"
            "<property name=\"version\" type=\"u\" access=\"read\"/>"
            "</interface>");
    }

    // Each call is printed before it is answered, so refused calls are in the log as well. GetAll
    // on the screen-cast interface prints "org.freedesktop.DBus.Properties.GetAll
    // org.freedesktop.portal.ScreenCast", the line the test searches for. A call without arguments
    // prints an empty last word, since value(0) is then an invalid QVariant.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString first = message.arguments().value(0).toString();
        std::printf("%s.%s %s\n", qPrintable(message.interface()), qPrintable(message.member()),
                    qPrintable(first));
        // Output to a file is buffered in blocks; without the flush a test that reads the file
        // meanwhile would not see the line.
        std::fflush(stdout);
        QDBusMessage reply;
        if (message.member() == QStringLiteral("Introspect")) {
            reply = message.createReply(QStringLiteral("<node>") + introspect(kPath) +
                                        QStringLiteral("</node>"));
        } else if (message.interface() == kProperties && first == kScreenCast &&
                   message.member() == QStringLiteral("GetAll")) {
            reply = message.createReply(QVariant(properties_));
        } else if (message.interface() == kProperties && first == kScreenCast &&
                   message.member() == QStringLiteral("Get") &&
                   properties_.contains(message.arguments().value(1).toString())) {
            // Get must return a D-Bus variant, hence the QDBusVariant; the bare value would be
            // sent as a plain u.
            reply = message.createReply(QVariant::fromValue(
                QDBusVariant(properties_.value(message.arguments().value(1).toString()))));
        } else {
            // An error reply lets the caller go on at once instead of waiting for its call to time
            // out.
            reply = message.createErrorReply(QDBusError::NotSupported,
                                             QStringLiteral("a stand-in portal does no casting"));
        }
        connection.send(reply);
        return true;
    }

  private:
    QVariantMap properties_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: zephalin_portal_stand_in <AvailableCursorModes> <version>\n", stderr);
        return 2;
    }
    // Base 0 takes decimal and 0x forms alike; text that is no number gives 0.
    StandIn stand_in(static_cast<uint>(std::strtoul(argv[1], nullptr, 0)),
                     static_cast<uint>(std::strtoul(argv[2], nullptr, 0)));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object comes before the name, so a client that sees the name owned finds the object in
    // place. If the first step fails, the name is not asked for.
    if (!bus.registerVirtualObject(kPath, &stand_in) || !bus.registerService(kPortal)) {
        std::fprintf(stderr, "zephalin_portal_stand_in: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    std::puts("on the bus");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
