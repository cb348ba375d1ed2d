// The profile engine: a cached read from a 30,000-entry name table (the path every colour
// shown takes, with its stat), the same read on the text without a cache, and one write of a
// palette key (temporary file, fsync, rename).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile/profile_engine.h"
#include "tests/support/temp_dir.h"

namespace zephalin::profile {
namespace {

constexpr int kEntries = 30'000;

using testing::TempDir;

struct NameTable {
    std::string text = "[ColorName]\r\n";
    std::vector<std::string> keys;

    NameTable() {
        keys.reserve(kEntries);
        char line[80];
        for (int i = 0; i < kEntries; ++i) {
            const unsigned rgb = (static_cast<unsigned>(i) * 2654435761u) & 0xFFFFFFu;
            std::snprintf(line, sizeof line, "#%06X", rgb);
            keys.emplace_back(line);
            std::snprintf(line, sizeof line, "#%06X=色の名前 %d\r\n", rgb, i);
            text += line;
        }
    }
};

const NameTable& table() {
    static const NameTable t;
    return t;
}

// Steps through the keys in a scattered order without costing much itself.
struct KeyPicker {
    std::uint32_t state = 12345;
    const std::string& next() {
        state = state * 1664525u + 1013904223u;
        return table().keys[(state >> 8) % table().keys.size()];
    }
};

void BM_EngineReadCached(benchmark::State& state) {
    const TempDir dir("zephalin-bench");
    dir.write("ColorName.ini", table().text);
    const std::string path = dir.file("ColorName.ini");
    // A name table is an old file: let its time stamps age past the engine's window for
    // fresh files (in which every read compares the bytes as well).
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    Engine engine;
    (void)engine.read(path, "ColorName", "#000000", "未設定", 1024);  // parse once
    KeyPicker keys;
    for (auto _ : state) {
        std::string value = engine.read(path, "ColorName", keys.next(), "未設定", 1024);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_EngineReadCached);

// The floor under a cached read: the one stat it makes, on the same kind of path.
void BM_StatAlone(benchmark::State& state) {
    const TempDir dir("zephalin-bench");
    dir.write("ColorName.ini", table().text);
    const std::string path = dir.file("ColorName.ini");
    for (auto _ : state) {
        struct stat st {};
        benchmark::DoNotOptimize(::stat(path.c_str(), &st));
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_StatAlone);

void BM_ReadValueOnText(benchmark::State& state) {
    const std::string& text = table().text;
    KeyPicker keys;
    for (auto _ : state) {
        std::string value = read_value(text, "ColorName", keys.next(), "未設定", 1024);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadValueOnText)->Unit(benchmark::kMicrosecond);

void BM_EngineWritePaletteKey(benchmark::State& state) {
    const TempDir dir("zephalin-bench");
    std::string palette = "[ColorPalette]\r\n";
    for (int i = 0; i < 16; ++i) palette += "Palette" + std::to_string(i) + "=#FFFFFF\r\n";
    dir.write("ColorPalette.ini", palette);
    const std::string path = dir.file("ColorPalette.ini");
    Engine engine;
    const char* values[] = {"#123456", "#654321"};
    int i = 0;
    for (auto _ : state) {
        const bool ok = engine.write(path, "ColorPalette", "Palette7", values[i++ & 1]);
        if (!ok) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_EngineWritePaletteKey)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zephalin::profile
