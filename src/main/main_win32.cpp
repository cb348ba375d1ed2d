// Zephalin for Windows: the services put together from Win32's parts and the files, the
// program's window, the Win32 backend.
#include "platform/win32/win32_api.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Form_Zephalin.h"
#include "app/command_line.h"
#include "forms/win32/backend.h"
#include "forms/win32/dpi.h"
#include "platform/composed_services.h"
#include "platform/file_services.h"
#include "platform/instance_lock.h"
#include "platform/win32/console_text.h"
#include "platform/win32/unicode.h"
#include "platform/win32/win32_system.h"

namespace {

constexpr zephalin::Version kVersion{ZEPHALIN_VERSION_MAJOR, ZEPHALIN_VERSION_MINOR,
                                     ZEPHALIN_VERSION_PATCH};
constexpr zephalin::Usage kUsage{"Zephalin.exe", "", ""};

// The C runtime's split of the command line, which spares loading shell32 for it.
std::vector<std::string> arguments() {
    std::vector<std::string> out;
    for (int i = 1; i < __argc; ++i) out.push_back(zephalin::platform::win32::to_utf8(__wargv[i]));
    return out;
}

// The session is the display of Windows: a window of another session cannot be brought forward.
std::string session() {
    DWORD id = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &id);
    return "session " + std::to_string(id);
}

BOOL CALLBACK close_window(HWND window, LPARAM) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// The message box's own loop runs the thread's timers: when this one is due, the box goes.
void CALLBACK close_notice(HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), close_window, 0);
}

// A copy that does not run says why on stderr and in a window of its own, which goes by itself
// after a while.
int tell(const std::string& message, int status) {
    std::fprintf(stderr, "zephalin: %s\n", message.c_str());
    constexpr UINT kShownMs = 15000;
    const UINT_PTR timer = SetTimer(nullptr, 0, kShownMs, close_notice);
    MessageBoxW(nullptr, zephalin::platform::win32::to_wide(message).c_str(), L"Zephalin",
                MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
    if (timer) KillTimer(nullptr, timer);
    return status;
}

// Another copy holds the data directory: its window comes to the front when it runs in this
// session; the user here is told where it runs when it runs in another.
int defer_to_holder(const zephalin::platform::InstanceLock& lock, const std::string& directory) {
    using namespace zephalin::platform;
    using Outcome = InstanceLock::Deferral::Outcome;
    const InstanceLock::Deferral found =
        lock.defer(session(), &zephalin::forms::win32::Backend::bring_forward);
    if (found.outcome == Outcome::kBroughtForward) return 0;
    if (found.outcome == Outcome::kUnreachable) return tell(unreachable_message(directory), 1);
    return tell(elsewhere_message(directory, "Windows " + found.display), 0);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (const auto answer = zephalin::command_line_answer(arguments(), kVersion, kUsage))
        return zephalin::platform::win32::show_console_text(*answer) ? 0 : 1;
    // Before the first window: pointer positions and screen pixels are then physical pixels.
    zephalin::forms::win32::dpi::enable_per_monitor_awareness();
    try {
        namespace platform = zephalin::platform;
        platform::win32::Win32System system;
        platform::FileServices files(platform::win32::data_places(),
                                     platform::win32::read_as_windows);
        const std::string& directory = files.program_directory();
        // One copy per data directory: a second start brings the first one's window forward.
        platform::InstanceLock lock(directory, system.path_separator());
        if (lock.taken()) return defer_to_holder(lock, directory);
        if (lock.unguarded()) return tell(platform::unguarded_message(directory), 1);
        platform::ComposedServices services(system, system.keys(), system, files);
        zephalin::Form_Zephalin form(services, kVersion);
        zephalin::forms::win32::Backend backend(form, &system.keys());
        lock.publish(form.hWnd(), session());
        // Files that move while the program runs take this copy's lock along to their new place.
        std::unique_ptr<platform::InstanceLock> moved_lock;
        files.set_move_hook([&](const std::string& moved_to) {
            auto next = std::make_unique<platform::InstanceLock>(moved_to, system.path_separator());
            if (next->taken() || next->unguarded()) return false;
            next->publish(form.hWnd(), session());
            moved_lock = std::move(next);
            return true;
        });
        // An installer that closed this copy to replace it starts the new one afterwards.
        RegisterApplicationRestart(nullptr, RESTART_NO_CRASH | RESTART_NO_HANG | RESTART_NO_REBOOT);
        backend.load();
        const int status = backend.run();
        // The hook holds on to what goes before the files.
        files.set_move_hook(nullptr);
        return status;
    } catch (...) {
        // Out of memory while the window was being built: nothing to show, nothing to save.
        return 1;
    }
}
