// Zephalin for Windows: the Win32 services, the program's window, the Win32 backend.
#include "platform/win32/win32_api.h"

#include "app/Form_Zephalin.h"
#include "forms/win32/backend.h"
#include "forms/win32/dpi.h"
#include "platform/instance_lock.h"
#include "platform/win32/win32_services.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Before the first window: pointer positions and screen pixels are then physical pixels.
    zephalin::forms::win32::dpi::enable_per_monitor_awareness();
    try {
        zephalin::platform::win32::Win32Services services;
        // One copy per data directory: a second start brings the first one's window forward.
        zephalin::platform::InstanceLock lock(services.program_directory(),
                                              services.path_separator());
        if (lock.taken()) {
            const bool brought =
                lock.bring_holder_forward(&zephalin::forms::win32::Backend::bring_forward);
            return brought ? 0 : 1;
        }
        zephalin::Form_Zephalin form(
            services, zephalin::Version{ZEPHALIN_VERSION_MAJOR, ZEPHALIN_VERSION_MINOR,
                                        ZEPHALIN_VERSION_PATCH});
        zephalin::forms::win32::Backend backend(form, &services.keys());
        lock.publish_window(form.hWnd());
        backend.load();
        return backend.run();
    } catch (...) {
        // Out of memory while the window was being built: nothing to show, nothing to save.
        return 1;
    }
}
