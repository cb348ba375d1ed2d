// The tick and the zoom capture on a real X server, through the program's X11 services and a
// form without a window, beside their floors: the X requests alone that any picker must make
// (a pointer query and a 1 × 1 image of the root for a tick; three images for a capture).
// The server is an Xvfb of the benchmarks' own; without Xvfb these benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/Form_Zephalin.h"
#include "bench/xvfb.h"
#include "platform/composed_services.h"
#include "platform/file_services.h"
#include "platform/x11/connection.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the program's headers.
#include "bench/root_pixel.h"

namespace zephalin {
namespace {

// The screen: the root in a colour whose notation holds letters (so every tick prepares it
// again, as most colours are), and its left half covered by a window in a colour of digits
// only (which a tick prepares once).
constexpr unsigned long kRootPixel = 0x3A7BD5;
constexpr unsigned long kWindowPixel = 0x204060;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr int kOverRootX = 960;
constexpr int kOverWindowX = 320;
constexpr int kMiddleY = 512;

class Scene {
  public:
    // Null, with the benchmark skipped, when there is no X server.
    static Scene* shared(benchmark::State& state) {
        static const std::unique_ptr<Scene> scene = make();
        if (!scene) state.SkipWithError(("skipped: " + bench::Xvfb::shared().why()).c_str());
        return scene.get();
    }

    ~Scene() { XCloseDisplay(display_); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Window root() const { return DefaultRootWindow(display_); }

    void point_at(int x, int y) {
        XWarpPointer(display_, None, root(), 0, 0, 0, 0, x, y);
        XSync(display_, False);
    }

    // A connection of its own, as the program's services have.
    Display* open() const { return XOpenDisplay(bench::Xvfb::shared().display_name().c_str()); }

  private:
    explicit Scene(Display* display) : display_(display) {
        XSetWindowBackground(display_, root(), kRootPixel);
        XClearWindow(display_, root());
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = kWindowPixel;
        const Window window = XCreateWindow(display_, root(), 0, 0, kScreenWidth / 2, kScreenHeight,
                                            0, CopyFromParent, InputOutput, CopyFromParent,
                                            CWOverrideRedirect | CWBackPixel, &attributes);
        XMapWindow(display_, window);
        XSync(display_, False);
    }

    static std::unique_ptr<Scene> make() {
        const bench::Xvfb& server = bench::Xvfb::shared();
        if (!server.running()) return nullptr;
        // The services connect to $DISPLAY.
        ::setenv("DISPLAY", server.display_name().c_str(), 1);
        Display* display = XOpenDisplay(server.display_name().c_str());
        if (!display) return nullptr;
        return std::unique_ptr<Scene>(new Scene(display));
    }

    Display* display_;
};

// Put together as the program does, on X11.
struct Program {
    std::unique_ptr<x11::Connection> connection = x11::Connection::open();
    platform::FileServices files{x11::data_places()};
    platform::ComposedServices services{*connection, connection->keys(), *connection, files};
    Form_Zephalin form{services, Version{1, 0, 0}};
};

void BM_X11_Floor(benchmark::State& state) {
    Scene* scene = Scene::shared(state);
    if (!scene) return;
    scene->point_at(kOverRootX, kMiddleY);
    Display* display = scene->open();
    for (auto _ : state) benchmark::DoNotOptimize(bench::root_pixel(display));
    XCloseDisplay(display);
}
BENCHMARK(BM_X11_Floor)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void tick_still(benchmark::State& state, int x) {
    Scene* scene = Scene::shared(state);
    if (!scene) return;
    scene->point_at(x, kMiddleY);
    Program program;
    program.form.Timer_Main_Timer();
    for (auto _ : state) program.form.Timer_Main_Timer();
}

void BM_X11_Tick_Still(benchmark::State& state) {
    tick_still(state, kOverRootX);
}
BENCHMARK(BM_X11_Tick_Still)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_X11_Tick_Still_Digits(benchmark::State& state) {
    tick_still(state, kOverWindowX);
}
BENCHMARK(BM_X11_Tick_Still_Digits)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The pointer moves between the two colours before every tick (not timed), so every tick
// prepares, looks the name up and shows.
void BM_X11_Tick_NewColor(benchmark::State& state) {
    Scene* scene = Scene::shared(state);
    if (!scene) return;
    Program program;
    bool over_root = false;
    for (auto _ : state) {
        state.PauseTiming();
        over_root = !over_root;
        scene->point_at(over_root ? kOverRootX : kOverWindowX, kMiddleY);
        state.ResumeTiming();
        program.form.Timer_Main_Timer();
    }
}
BENCHMARK(BM_X11_Tick_NewColor)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_X11_Capture_Zoom(benchmark::State& state) {
    Scene* scene = Scene::shared(state);
    if (!scene) return;
    scene->point_at(kScreenWidth / 2, kMiddleY);
    Program program;
    for (auto _ : state) program.form.Capture_Zoom();
}
BENCHMARK(BM_X11_Capture_Zoom)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The same three rectangles as the capture, as images only.
void BM_X11_Capture_Floor(benchmark::State& state) {
    Scene* scene = Scene::shared(state);
    if (!scene) return;
    scene->point_at(kScreenWidth / 2, kMiddleY);
    Program program;
    Display* display = scene->open();
    const Window root = DefaultRootWindow(display);
    for (auto _ : state) {
        int x = 0;
        int y = 0;
        bench::root_pointer(display, x, y);
        for (auto& buffer : program.form.Picture_Capture_Base) {
            const int width = buffer.ScaleWidth();
            const int height = buffer.ScaleHeight();
            XImage* image = XGetImage(display, root, x - width / 2, y - height / 2,
                                      static_cast<unsigned>(width), static_cast<unsigned>(height),
                                      AllPlanes, ZPixmap);
            benchmark::DoNotOptimize(image->data);
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
}
BENCHMARK(BM_X11_Capture_Floor)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace zephalin
