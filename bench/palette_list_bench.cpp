// Start-up and one Save with many saved palettes: the list of names fills the real Qt combo
// box (on Qt's offscreen platform), so the native list's cost is in the figures. The palette
// files are real files in the fake platform's directory.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Form_Zephalin.h"
#include "forms/qt/qt_backend.h"
#include "platform/key_latch.h"
#include "tests/support/fake_platform.h"

namespace zephalin {
namespace {

void ensure_application() {
    static int argc = 1;
    static char name[] = "zephalin_list_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    benchmark::DoNotOptimize(application);
}

// Scattered names, as a file system lists them in no particular order.
void write_palettes(const testing::TempDir& dir, int count) {
    char name[64];
    for (int i = 0; i < count; ++i) {
        const unsigned scrambled = (static_cast<unsigned>(i) * 2654435761u) % 1000003u;
        std::snprintf(name, sizeof name, "ColorPalette_palette %07u.ini", scrambled);
        dir.write(name, "[ColorPalette]\r\nPalette0=255\r\n");
    }
}

// The window built and Load run: the working palette read and the list filled.
void BM_Startup(benchmark::State& state) {
    ensure_application();
    testing::FakePlatform fake;
    fake.record_calls = false;
    write_palettes(fake.directory(), static_cast<int>(state.range(0)));
    platform::KeyLatch keys;
    for (auto _ : state) {
        auto form = std::make_unique<Form_Zephalin>(fake, Version{1, 0, 0});
        auto backend = std::make_unique<qt::Backend>(*form, keys);
        form->load();
        benchmark::DoNotOptimize(form->Combo_Pallette.ListCount());
        // The end of the window is not start-up.
        state.PauseTiming();
        form->unload();
        backend.reset();
        form.reset();
        state.ResumeTiming();
    }
}

// Save under a new name: 32 values written, the list refreshed, the swatches emptied. The
// file goes again between runs (not timed), so each Save adds one name to the same list.
void BM_Save(benchmark::State& state) {
    ensure_application();
    testing::FakePlatform fake;
    fake.record_calls = false;
    write_palettes(fake.directory(), static_cast<int>(state.range(0)));
    platform::KeyLatch keys;
    Form_Zephalin form(fake, Version{1, 0, 0});
    qt::Backend backend(form, keys);
    form.load();
    const std::string saved = fake.directory().file("ColorPalette_new one.ini");
    for (auto _ : state) {
        form.Combo_Pallette.user_typed("new one");
        form.Label_Save.raise_click();
        state.PauseTiming();
        if (form.Combo_Pallette.ListCount() != state.range(0) + 1)
            state.SkipWithError("the Save did not list the new palette");
        std::filesystem::remove(saved);
        form.Refresh_Palette_List();
        state.ResumeTiming();
    }
    form.unload();
}

BENCHMARK(BM_Startup)
    ->ArgName("palettes")
    ->Arg(10)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Save)
    ->ArgName("palettes")
    ->Arg(10)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace zephalin
