// Zephalin for Linux/X11: the X11 services, the Qt backend and the program's one window.
#include <QApplication>
#include <QSessionManager>
#include <cstdio>

#include "app/Form_Zephalin.h"
#include "forms/event_guard.h"
#include "forms/qt/qt_backend.h"
#include "platform/instance_lock.h"
#include "platform/x11/x11_services.h"

int main(int argc, char** argv) {
    // Before Qt, which aborts without a display.
    std::unique_ptr<zephalin::x11::Services> services = zephalin::x11::Services::open();
    if (!services) {
        const std::string name = zephalin::x11::Services::display_name();
        if (name.empty())
            std::fputs("zephalin: cannot open the X display: DISPLAY is not set\n", stderr);
        else
            std::fprintf(stderr, "zephalin: cannot open the X display \"%s\"\n", name.c_str());
        return 1;
    }
    if (const std::string visual = services->unsupported_visual(); !visual.empty()) {
        std::fprintf(stderr,
                     "zephalin: the X display \"%s\" shows %s; Zephalin needs TrueColor of 15 "
                     "bits or more\n",
                     zephalin::x11::Services::display_name().c_str(), visual.c_str());
        return 1;
    }
    // One copy per data directory: a second start brings the first one's window to the front.
    zephalin::platform::InstanceLock lock(services->program_directory(),
                                          services->path_separator());
    if (lock.taken()) {
        if (lock.bring_holder_forward(
                [&services](std::uintptr_t window) { return services->activate_window(window); }))
            return 0;
        std::fprintf(stderr,
                     "zephalin: another copy is running on %s, and its window did not answer\n",
                     services->program_directory().c_str());
        return 1;
    }
    // The services read the screen through X, so the window must be an X window too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication application(argc, argv);
    services->install_error_handlers();

    zephalin::Form_Zephalin form(
        *services,
        zephalin::Version{ZEPHALIN_VERSION_MAJOR, ZEPHALIN_VERSION_MINOR, ZEPHALIN_VERSION_PATCH});
    zephalin::qt::Backend backend(form, services->keys());
    services->set_show_hook(
        [&backend](zephalin::platform::Hwnd window) { return backend.show_window(window); });
    lock.publish_window(form.hWnd());
    // Asked by a checkpoint and by the end of a session alike; only the latter ends the program.
    // Qt asks to commit data for a global save and to save state for a local one: either writes.
    const auto save = [&form](QSessionManager&) {
        zephalin::forms::guarded([&form] { form.Save_Working_Palette(); });
    };
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &application, save);
    QObject::connect(&application, &QGuiApplication::saveStateRequest, &application, save);
    const int status = backend.run();
    services->set_show_hook(nullptr);
    return status;
}
