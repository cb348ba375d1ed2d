// The list of saved palettes as a user meets it: in alphabetical order whatever order the
// file system keeps, and a Save the program refuses says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/layout.h"
#include "tests/e2e/palette_list.h"

namespace zephalin::e2e {
namespace {

using ::testing::ElementsAreArray;

class PaletteListTest : public DesktopTest {};

TEST_F(PaletteListTest, NamesSavedInAScrambledOrderAreListedAlphabeticallyWithoutRegardToCase) {
    const std::vector<std::string> created{"charlie", "Alpha", "foxtrot", "echo",
                                           "bravo",   "Delta", "alpha2"};
    const std::vector<std::string> listed{"Alpha", "alpha2", "bravo",  "charlie",
                                          "Delta", "echo",   "foxtrot"};
    const PaletteFiles files(created);
    files.write_into(*program);
    ASSERT_NO_FATAL_FAILURE(launch());

    EXPECT_THAT(files.step_through_list(*program, *desktop, window), ElementsAreArray(listed));
}

}  // namespace
}  // namespace zephalin::e2e
