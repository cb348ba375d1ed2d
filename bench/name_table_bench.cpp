// A name table of 3,000,000 colours (ColorName.ini, about 66 MB): the time from the first
// look-up to its answer, which a program's first colour waits for, and what the parsed table
// adds to the peak resident memory. Run by hand or by scripts/bench.sh; prints one line each.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/profile/profile_engine.h"

namespace {

constexpr int kNames = 3'000'000;

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zephalin-names-" + std::to_string(getpid()));
    std::filesystem::create_directory(dir);
    const std::string path = (dir / "ColorName.ini").string();
    std::string probe_key;
    {
        std::ofstream out(path, std::ios::binary);
        out << "[ColorName]\r\n";
        char line[64];
        for (int i = 0; i < kNames; ++i) {
            // Distinct keys in no order, as a table grown by hand would have them.
            const unsigned rgb = (static_cast<unsigned>(i) * 2654435761u) & 0xFFFFFFu;
            const int n = std::snprintf(line, sizeof line, "#%06X=name %07d\r\n", rgb, i);
            out.write(line, n);
            if (i == kNames / 2) probe_key.assign(line, 7);
        }
    }
    const double size_mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    // A table edited just now is compared byte for byte for a moment; a program starts with an
    // older one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double before = peak_rss_mb();

    zephalin::profile::Engine engine;
    const auto start = std::chrono::steady_clock::now();
    const std::string first = engine.read(path, "ColorName", probe_key, "", 1024);
    const auto answered = std::chrono::steady_clock::now();
    const std::string again = engine.read(path, "ColorName", "#000000", "", 1024);
    const auto second = std::chrono::steady_clock::now();

    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("name table: %d names, %.1f MB file\n", kNames, size_mb);
    std::printf("first look-up: %.1f ms (answer \"%s\")\n", ms(answered - start), first.c_str());
    std::printf("next look-up: %.3f ms\n", ms(second - answered));
    std::printf(
        "peak RSS: %.1f MB before the table, %.1f MB with it (+%.1f MB, %.1f bytes a "
        "name)\n",
        before, peak_rss_mb(), peak_rss_mb() - before,
        (peak_rss_mb() - before) * 1024 * 1024 / kNames);
    std::filesystem::remove_all(dir);
    return first.empty() ? 1 : 0;
}
