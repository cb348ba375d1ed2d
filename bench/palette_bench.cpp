// The saved palettes at 10, 1,000 and 10,000 files, on the fake platform (the model and the
// real files, no toolkit): the listing that start-up makes, a Save and a Delete, each of which
// writes or removes one file and lists them all again.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "app/Form_Zephalin.h"
#include "tests/support/fake_platform.h"

namespace zephalin {
namespace {

struct Palettes {
    explicit Palettes(int count) {
        fake.record_calls = false;
        for (int i = 0; i < count; ++i)
            fake.directory().write("ColorPalette_palette " + std::to_string(i) + ".ini",
                                   "[ColorPalette]\r\nPalette0=255\r\n");
    }
    void choose(const std::string& name) {
        const auto& items = form.Combo_Pallette.items();
        const auto found = std::find(items.begin(), items.end(), name);
        if (found != items.end())
            form.Combo_Pallette.user_choose(static_cast<int>(found - items.begin()));
    }
    testing::FakePlatform fake;
    Form_Zephalin form{fake, Version{1, 0, 0}};
};

void BM_Palette_List(benchmark::State& state) {
    Palettes palettes(static_cast<int>(state.range(0)));
    for (auto _ : state) palettes.form.Refresh_Palette_List();
}
BENCHMARK(BM_Palette_List)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_Palette_Save(benchmark::State& state) {
    Palettes palettes(static_cast<int>(state.range(0)));
    palettes.form.Refresh_Palette_List();
    for (auto _ : state) {
        state.PauseTiming();
        palettes.form.Label_Palette(0).Caption = std::string();
        palettes.form.Label_Palette(0).BackColor = 255;
        palettes.form.Combo_Pallette.set_Text("saved");
        state.ResumeTiming();
        palettes.form.Label_Save_Click();
    }
}
BENCHMARK(BM_Palette_Save)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_Palette_Delete(benchmark::State& state) {
    Palettes palettes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        palettes.fake.directory().write("ColorPalette_deleted.ini", "[ColorPalette]\r\n");
        palettes.form.Refresh_Palette_List();
        palettes.choose("deleted");
        state.ResumeTiming();
        palettes.form.Label_Delete_Click();
    }
}
BENCHMARK(BM_Palette_Delete)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zephalin
