// A writer killed before it was done leaves its temporary file behind; the next start sweeps
// away the program's own that are long past any write, and nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"

namespace zephalin::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStale = ".ColorPalette.ini.tmp-0123456789";
constexpr const char* kFresh = ".ColorPalette_Saved.ini.tmp-abcdefghij";
constexpr const char* kNotOurs = ".ColorPalette.ini.tmp-keep";

class StaleTemporariesTest : public DesktopTest {};

TEST_F(StaleTemporariesTest, StartRemovesOnlyTheProgramsOwnOldOnes) {
    for (const char* name : {kStale, kFresh, kNotOurs}) program->write_file(name, "[ColorPalette]");
    const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(program->dir() / kStale, an_hour_ago);
    fs::last_write_time(program->dir() / kNotOurs, an_hour_ago);
    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_TRUE(eventually([&] { return !fs::exists(program->dir() / kStale); }))
        << program->describe();
    EXPECT_TRUE(fs::exists(program->dir() / kFresh)) << "a write of another copy may be under way";
    EXPECT_TRUE(fs::exists(program->dir() / kNotOurs));
}

}  // namespace
}  // namespace zephalin::e2e
