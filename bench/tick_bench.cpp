// What a tick costs on the fake platform, and one preparation against name tables of
// several sizes. The fake's screen is a function, so this is the program's own cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/Form_Zephalin.h"
#include "tests/support/fake_platform.h"

namespace zephalin {
namespace {

std::string name_table(int entries) {
    std::string text = "[ColorName]\r\n";
    char line[64];
    for (int i = 0; i < entries; ++i) {
        const int value = (i * 2654435761u) & 0xFFFFFF;
        std::snprintf(line, sizeof line, "#%06x=name %d\r\n", value, i);
        text += line;
    }
    return text;
}

void BM_Prepare_Color(benchmark::State& state) {
    testing::FakePlatform fake;
    fake.record_calls = false;
    fake.directory().write("ColorName.ini", name_table(static_cast<int>(state.range(0))));
    Form_Zephalin form(fake, Version{1, 0, 0});
    int i = 0;
    for (auto _ : state) {
        form.Prepare_Color((i++ * 2654435761u) & 0xFFFFFF);
        benchmark::DoNotOptimize(form.Label_Color(3).Tag.get().data());
    }
}
BENCHMARK(BM_Prepare_Color)->Arg(0)->Arg(150)->Arg(30000)->Arg(300000);

void BM_Tick(benchmark::State& state) {
    testing::FakePlatform fake;
    fake.record_calls = false;
    fake.directory().write("ColorName.ini", name_table(30000));
    Form_Zephalin form(fake, Version{1, 0, 0});
    int i = 0;
    // A new colour every tick, so every tick prepares and shows.
    fake.screen = [&i](std::int32_t, std::int32_t) { return static_cast<platform::Color>((i * 2654435761u) & 0xFFFFFF); };
    for (auto _ : state) {
        ++i;
        form.Timer_Main_Timer();
    }
}
BENCHMARK(BM_Tick);

}  // namespace
}  // namespace zephalin
