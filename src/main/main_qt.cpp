// Zephalin for Linux/X11: the services put together from an X11 connection (on Wayland, the
// screen through the desktop portal) and the files, the Qt backend and the program's one window.
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <string>
#include <vector>

#include "app/Form_Zephalin.h"
#include "app/command_line.h"
#include "common/Module_Common.h"
#include "forms/event_guard.h"
#include "forms/qt/qt_backend.h"
#include "platform/composed_services.h"
#include "platform/file_services.h"
#include "platform/instance_lock.h"
#include "platform/wayland/cast_screen.h"
#include "platform/x11/connection.h"

namespace {

constexpr zephalin::Version kVersion{ZEPHALIN_VERSION_MAJOR, ZEPHALIN_VERSION_MINOR,
                                     ZEPHALIN_VERSION_PATCH};
constexpr zephalin::Usage kUsage{
    "zephalin", "[-display NAME] [Qt options]",
    "  -display NAME  the X display to show the window on and to read (default: $DISPLAY)\n"};

// Qt's -display (also --display), where the window opens; empty for $DISPLAY.
std::string display_option(const std::vector<std::string>& arguments) {
    std::string display;
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "-display" || arguments[i] == "--display") display = arguments[++i];
    return display;
}

// On a Wayland session the screen is read through the desktop's screen sharing; while it is not
// shared the rows stay empty and this says why over them. A click on the first row asks again,
// also while a request waits: a portal may never answer a dialog that went away unanswered.
void show_sharing(zephalin::wayland::CastScreen& wayland, zephalin::platform::Services& services,
                  zephalin::Form_Zephalin& form, zephalin::qt::Backend& backend) {
    using zephalin::wayland::Sharing;
    const auto hint = [&form, &backend](Sharing sharing) {
        QString text;
        if (sharing == Sharing::Asking) {
            text = QStringLiteral(
                "Waiting for the desktop to share the screen: answer its dialog.\n"
                "If there is no dialog, click the first row to ask again.");
        } else if (sharing == Sharing::NotShared) {
            text = QStringLiteral(
                "The screen is not shared, so no colour can be read.\n"
                "Restart Zephalin, or click the first row, to be asked again.");
            // What was last read may no longer be on the screen.
            form.Clear_Color();
        }
        for (auto& row : form.Label_Color)
            if (QWidget* widget = backend.widget(row)) {
                widget->setToolTip(text);
                // An always-on-top window is seldom the active one.
                widget->window()->setAttribute(Qt::WA_AlwaysShowToolTips);
            }
    };
    wayland.set_sharing_hook(hint);
    // A window above all others would hide the desktop's dialog.
    wayland.set_dialog_hook([&services, &form](bool may_show) {
        if (!form.loaded() || form.unloaded()) return;
        if (may_show)
            zephalin::Module_Common::Clear_Top_Most(services, form);
        else
            zephalin::Module_Common::Set_Top_Most(services, form);
    });
    hint(wayland.sharing());
    auto& first_row = form.Label_Color(0);
    first_row.on_click = [&wayland, earlier = std::move(first_row.on_click)] {
        if (wayland.sharing() == Sharing::Asking || wayland.sharing() == Sharing::NotShared)
            wayland.ask();
        else if (earlier)
            earlier();
    };
}

void use_x11_windows() {
    // The services read the screen through X, so the window must be an X window too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
}

// A copy that does not run says why on stderr and in a window of its own on its display, which
// goes by itself after a while.
int tell(int argc, char** argv, const std::string& message, int status) {
    std::fprintf(stderr, "zephalin: %s\n", message.c_str());
    use_x11_windows();
    QApplication application(argc, argv);
    QMessageBox box(QMessageBox::Information, QStringLiteral("Zephalin"),
                    QString::fromStdString(message), QMessageBox::Ok);
    constexpr int kShownMs = 15000;
    QTimer gone;
    gone.setSingleShot(true);
    QObject::connect(&gone, &QTimer::timeout, &box, &QMessageBox::accept);
    gone.start(kShownMs);
    box.exec();
    return status;
}

// Another copy holds the data directory: its window comes to the front when it shows on this
// display; the user here is told where it runs when it shows on another.
int defer_to_holder(const zephalin::platform::InstanceLock& lock, zephalin::x11::Connection& x11,
                    const std::string& directory, const std::string& here, int argc, char** argv) {
    using namespace zephalin::platform;
    using Outcome = InstanceLock::Deferral::Outcome;
    const InstanceLock::Deferral found =
        lock.defer(here, [&x11](std::uintptr_t window) { return x11.activate_window(window); });
    if (found.outcome == Outcome::kBroughtForward) return 0;
    if (found.outcome == Outcome::kUnreachable)
        return tell(argc, argv, unreachable_message(directory), 1);
    return tell(argc, argv, elsewhere_message(directory, "the display " + found.display), 0);
}

// Xwayland tells of a monitor's new scale or place as a change of Qt's screens.
void watch_screens(zephalin::wayland::CastScreen& wayland) {
    const auto watch = [&wayland](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, screen,
                         [&wayland] { wayland.screens_changed(); });
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, [&wayland, watch](QScreen* screen) {
        watch(screen);
        wayland.screens_changed();
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, qApp,
                     [&wayland] { wayland.screens_changed(); });
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const auto answer = zephalin::command_line_answer(arguments, kVersion, kUsage))
        return std::fputs(answer->c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    // Before Qt, which aborts without a display; the colours are read where the window is.
    const std::string display = display_option(arguments);
    std::unique_ptr<zephalin::x11::Connection> x11 = zephalin::x11::Connection::open(display);
    if (!x11) {
        const std::string name = zephalin::x11::Connection::display_name(display);
        if (name.empty())
            std::fputs("zephalin: cannot open the X display: DISPLAY is not set\n", stderr);
        else
            std::fprintf(stderr, "zephalin: cannot open the X display \"%s\"\n", name.c_str());
        return 1;
    }
    if (const std::string visual = x11->unsupported_visual(); !visual.empty()) {
        std::fprintf(stderr,
                     "zephalin: the X display \"%s\" shows %s; Zephalin needs TrueColor of 15 "
                     "bits or more\n",
                     zephalin::x11::Connection::display_name(display).c_str(), visual.c_str());
        return 1;
    }
    zephalin::platform::FileServices files(zephalin::x11::data_places());
    const std::string& directory = files.program_directory();
    // One copy per data directory: a second start brings the first one's window to the front.
    zephalin::platform::InstanceLock lock(directory, x11->path_separator());
    const std::string here = zephalin::x11::Connection::display_name(display);
    if (lock.taken()) return defer_to_holder(lock, *x11, directory, here, argc, argv);
    if (lock.unguarded())
        return tell(argc, argv, zephalin::platform::unguarded_message(directory), 1);
    use_x11_windows();
    QApplication application(argc, argv);
    x11->install_error_handlers();

    // The window is an X11 one everywhere, and so are its keys, its place and its bell (the
    // compositor plays the X server's); on Wayland only the screen is the desktop's.
    std::unique_ptr<zephalin::wayland::CastScreen> wayland;
    if (zephalin::wayland::session_is_wayland())
        wayland = std::make_unique<zephalin::wayland::CastScreen>(*x11, files);
    zephalin::platform::Screen& screen =
        wayland ? static_cast<zephalin::platform::Screen&>(*wayland) : *x11;
    zephalin::platform::ComposedServices services(screen, x11->keys(), *x11, files);

    zephalin::Form_Zephalin form(services, kVersion);
    zephalin::qt::Backend backend(form, x11->keys());
    x11->set_show_hook(
        [&backend](zephalin::platform::Hwnd window) { return backend.show_window(window); });
    x11->set_unreadable_hook([&form] { form.Clear_Color(); });
    lock.publish(form.hWnd(), here);
    // Files that move while the program runs take this copy's lock along to their new place.
    std::unique_ptr<zephalin::platform::InstanceLock> moved_lock;
    files.set_move_hook([&](const std::string& moved_to) {
        auto next =
            std::make_unique<zephalin::platform::InstanceLock>(moved_to, x11->path_separator());
        if (next->taken() || next->unguarded()) return false;
        next->publish(form.hWnd(), here);
        moved_lock = std::move(next);
        return true;
    });
    // Asked by a checkpoint and by the end of a session alike; only the latter ends the program.
    // Qt asks to commit data for a global save and to save state for a local one: either writes.
    const auto save = [&form](QSessionManager&) {
        zephalin::forms::guarded([&form] { form.Save_Working_Palette(); });
    };
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &application, save);
    QObject::connect(&application, &QGuiApplication::saveStateRequest, &application, save);
    if (wayland) {
        show_sharing(*wayland, services, form, backend);
        watch_screens(*wayland);
        wayland->ask();
    }
    const int status = backend.run();
    x11->set_show_hook(nullptr);
    x11->set_unreadable_hook(nullptr);
    // The hook holds on to what goes before the files.
    files.set_move_hook(nullptr);
    return status;
}
