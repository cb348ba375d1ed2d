// Measures the processor time Zephalin's own process takes while the pointer keeps moving, on
// X11 (its own Xvfb with openbox, the pointer moved through XTest) and on the headless GNOME
// session it runs in (the screen through the portal, the pointer moved by the compositor).
// Usage, inside gnome_session.sh: zephalin_pointer_cpu ZEPHALIN [SECONDS]
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/harness.h"
#include "tests/e2e/wayland/gnome_desktop.h"

namespace fs = std::filesystem;
using namespace zephalin::e2e;

namespace {

// utime + stime of the process, in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A circle around the screen's middle, one step every 16 ms, for as long as asked; the
// program's share of one core over that time, in percent.
double measure(pid_t pid, std::chrono::seconds duration, const std::function<void(Point)>& move) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_before = cpu_seconds(pid);
    for (int step = 0; std::chrono::steady_clock::now() - start < duration; ++step) {
        const double angle = step * 0.05;
        move({900 + static_cast<int>(250 * std::cos(angle)),
              512 + static_cast<int>(250 * std::sin(angle))});
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * (cpu_seconds(pid) - cpu_before) / wall;
}

fs::path program_copy(const TempDir& temp, const fs::path& program, const std::string& name) {
    fs::path dir = fs::path(temp.path()) / name;
    fs::create_directories(dir);
    fs::copy_file(program, dir / "zephalin");
    if (fs::exists(program.parent_path() / "ColorName.ini"))
        fs::copy_file(program.parent_path() / "ColorName.ini", dir / "ColorName.ini");
    return dir;
}

// The start-up (window, first frames) is not what is measured.
void settle() {
    std::this_thread::sleep_for(std::chrono::seconds(3));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fputs("usage: zephalin_pointer_cpu ZEPHALIN [SECONDS]\n", stderr);
        return 2;
    }
    const fs::path program = argv[1];
    const std::chrono::seconds duration(argc > 2 ? std::atoi(argv[2]) : 20);
    TempDir temp("zephalin-cpu");

    double x11 = 0;
    {
        XServer server(temp.path());
        const fs::path dir = program_copy(temp, program, "x11");
        ChildProcess zephalin(
            {(dir / "zephalin").string()},
            {{"DISPLAY=" + server.display_name()}, {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}},
            fs::path(temp.path()) / "x11.out", fs::path(temp.path()) / "x11.err");
        settle();
        x11 = measure(zephalin.pid(), duration,
                      [&server](Point to) { server.desktop().move_pointer(to); });
    }

    double wayland = 0;
    {
        GnomeDesktop gnome;
        const fs::path dir = program_copy(temp, program, "wayland");
        std::ofstream(dir / "ScreenCast.token") << grant_screen_cast() << "\n";
        ChildProcess zephalin({(dir / "zephalin").string()}, {},
                              fs::path(temp.path()) / "wayland.out",
                              fs::path(temp.path()) / "wayland.err");
        settle();
        wayland = measure(zephalin.pid(), duration, [&gnome](Point to) { gnome.move_pointer(to); });
    }
    // Any line there means the screen was not read as it should be (not shared, say).
    for (const char* log : {"x11.err", "wayland.err"}) {
        std::ifstream in(fs::path(temp.path()) / log);
        const std::string said((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        std::printf("%s: %s\n", log, said.empty() ? "(nothing)" : said.c_str());
    }
    std::printf("pointer moving, %lld s each: X11 %.2f %% of a core, Wayland %.2f %% of a core\n",
                static_cast<long long>(duration.count()), x11, wayland);
    return 0;
}
