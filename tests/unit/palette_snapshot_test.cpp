// A palette file that another program replaces again and again (writing a whole new version
// and renaming it into place) loads as one of its versions, never as a mix of two.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "app/Form_Zephalin.h"
#include "tests/support/fake_platform.h"
#include "tests/support/swatches.h"

namespace zephalin {
namespace {

// At least so many loads, while the writer replaces the file at least so many times.
constexpr int kLoads = 300;
constexpr int kRenames = 300;
constexpr int kMostLoads = 10'000'000;  // should the writer stop short
constexpr const char* kFile = "ColorPalette_Swapped.ini";

std::string version_of(forms::Color color) {
    std::string text = "[ColorPalette]\r\n";
    for (int slot = 0; slot < 32; ++slot)
        text += "Palette" + std::to_string(slot) + "=" + std::to_string(color) + "\r\n";
    return text;
}

TEST(PaletteSnapshot, ALoadUnderAWriterReplacingTheFileGetsOneWholeVersion) {
    testing::FakePlatform fake;
    Form_Zephalin form{fake, Version{1, 0, 0}};
    const testing::TempDir& dir = fake.directory();
    const std::string versions[2] = {version_of(255), version_of(65280)};
    dir.write(kFile, versions[0]);
    std::atomic<bool> stop = false;
    std::atomic<int> renames = 0;
    std::thread writer([&] {
        for (int i = 0; !stop; ++i, ++renames) {
            dir.write("next.tmp", versions[i % 2]);
            std::rename(dir.file("next.tmp").c_str(), dir.file(kFile).c_str());
        }
    });
    int mixed = 0;
    std::set<forms::Color> seen;
    int loads = 0;
    for (; (loads < kLoads || renames < kRenames) && loads < kMostLoads; ++loads) {
        form.Load_Palette(kFile);
        const std::vector<testing::swatches::Swatch> palette = testing::swatches::palette_of(form);
        std::set<forms::Color> colours;
        for (const testing::swatches::Swatch& swatch : palette) colours.insert(swatch.color);
        mixed += colours.size() > 1;
        seen.insert(colours.begin(), colours.end());
    }
    stop = true;
    writer.join();
    ASSERT_GE(renames, kRenames);
    EXPECT_EQ(mixed, 0) << "of " << loads << " loads";
    EXPECT_EQ(seen, (std::set<forms::Color>{255, 65280})) << "the writer never got between loads";
}

}  // namespace
}  // namespace zephalin
