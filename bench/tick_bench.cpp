// What a tick costs on the fake platform, and one preparation against name tables of
// several sizes. The fake's screen is a function and its record is off, so this is the
// program's own cost: the name lookup (one stat and a hash probe) and the four texts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/Form_Zephalin.h"
#include "tests/support/fake_platform.h"

namespace zephalin {
namespace {

std::string name_table(int entries) {
    std::string text = "[ColorName]\r\n";
    char line[64];
    for (int i = 0; i < entries; ++i) {
        const unsigned value = (static_cast<unsigned>(i) * 2654435761u) & 0xFFFFFFu;
        std::snprintf(line, sizeof line, "#%06x=name %d\r\n", value, i);
        text += line;
    }
    return text;
}

// A fake whose name table is an old file: the profile engine compares the bytes of a file
// changed within the last 100 ms on every read, which no table on a user's disk is.
void set_up(testing::FakePlatform& fake, int entries) {
    fake.record_calls = false;
    fake.directory().write("ColorName.ini", name_table(entries));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

// A scattered colour for each step, so that most lookups miss the CPU caches.
forms::Color scattered(unsigned step) {
    return static_cast<forms::Color>((step * 2654435761u) & 0xFFFFFFu);
}

void BM_Prepare_Color(benchmark::State& state) {
    testing::FakePlatform fake;
    set_up(fake, static_cast<int>(state.range(0)));
    Form_Zephalin form(fake, Version{1, 0, 0});
    form.Prepare_Color(0);  // parses the table
    unsigned step = 0;
    for (auto _ : state) {
        form.Prepare_Color(scattered(step++));
        benchmark::DoNotOptimize(form.Label_Color(3).Tag.get().data());
    }
}
BENCHMARK(BM_Prepare_Color)
    ->ArgName("names")
    ->Arg(0)
    ->Arg(150)
    ->Arg(30'000)
    ->Arg(300'000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A new colour every tick, so every tick prepares and shows.
void BM_Tick_Fake(benchmark::State& state) {
    testing::FakePlatform fake;
    set_up(fake, 30'000);
    Form_Zephalin form(fake, Version{1, 0, 0});
    unsigned step = 0;
    fake.screen = [&step](std::int32_t, std::int32_t) { return scattered(step); };
    form.Timer_Main_Timer();
    for (auto _ : state) {
        ++step;
        form.Timer_Main_Timer();
    }
}
BENCHMARK(BM_Tick_Fake)->Repetitions(5)->ReportAggregatesOnly(true);

// The pointer still over one colour: what nearly every tick of a running program does.
void BM_Tick_Fake_Still(benchmark::State& state) {
    testing::FakePlatform fake;
    set_up(fake, 30'000);
    Form_Zephalin form(fake, Version{1, 0, 0});
    fake.screen = [](std::int32_t, std::int32_t) { return forms::Color{0x00D57B3A}; };
    form.Timer_Main_Timer();
    for (auto _ : state) form.Timer_Main_Timer();
}
BENCHMARK(BM_Tick_Fake_Still)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace zephalin
