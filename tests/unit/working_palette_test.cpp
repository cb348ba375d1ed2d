// The working palette is written within a second of each change, not only when the window
// closes, so that a kill or a power cut takes away at most that second.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/Form_Zephalin.h"
#include "tests/support/fake_platform.h"
#include "tests/support/swatches.h"

namespace zephalin {
namespace {

using namespace testing::swatches;

constexpr forms::Color kOrange = 4227327;
constexpr forms::Color kSlate = 0x00563412;

// The working palette as the program reads it back at its next start.
std::vector<Swatch> stored_working_palette(testing::FakePlatform& fake) {
    // A second form on the same fake reads the file through the program's own loader, so a
    // comparison covers both writing and parsing, and the form under test is not disturbed.
    Form_Zephalin reader(fake, Version{1, 0, 0});
    reader.Load_Palette("ColorPalette.ini");
    return palette_of(reader);
}

struct ChangeCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique among the cases.
    const char* name;
    std::function<void(testing::FakePlatform&, Form_Zephalin&)> change;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class WorkingPaletteChange : public ::testing::TestWithParam<ChangeCase> {
  protected:
    testing::FakePlatform fake;
    Form_Zephalin form{fake, Version{1, 0, 0}};
};

TEST_P(WorkingPaletteChange, IsWrittenWhenTheSaveTimerTicks) {
    // Must exist before Form_Load, so that the case which chooses entry 0 of the list has a saved
    // palette to load.
    fake.directory().write("ColorPalette_kept.ini", "[ColorPalette]\r\nPalette3=255\r\n");
    form.Form_Load();
    // Filling must not start the save timer. If it did, the check after the change would pass even
    // for a change that starts nothing.
    fill(form, {{0, kOrange}, {1, kSlate}});
    ASSERT_FALSE(form.Timer_Save.Enabled) << "opening the window is no change";

    GetParam().change(fake, form);
    // Taken from the window before the timer ticks, since the outcome differs from case to case
    // and the tick itself must not alter it.
    const std::vector<Swatch> changed = palette_of(form);
    ASSERT_TRUE(form.Timer_Save.Enabled);
    EXPECT_FALSE(fake.directory().exists("ColorPalette.ini")) << "one write a second, not a change";

    form.Timer_Save.raise_timer();

    EXPECT_EQ(stored_working_palette(fake), changed);
    EXPECT_FALSE(form.Timer_Save.Enabled);
    EXPECT_EQ(palette_of(form), changed) << "the window stays as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WorkingPaletteChange,
    ::testing::Values(ChangeCase{"AltAddsAColour",
                                 [](testing::FakePlatform& fake, Form_Zephalin& form) {
                                     fake.screen = [](std::int32_t, std::int32_t) {
                                         return 0x00112233;
                                     };
                                     // A main timer tick takes the colour under the pointer when
                                     // Alt is down, so both the screen and the key are set before
                                     // the tick runs.
                                     fake.keys_down[platform::VK_MENU] = true;
                                     form.Timer_Main_Timer();
                                 }},
                      ChangeCase{"DropSwapsTwoSwatches",
                                 [](testing::FakePlatform&, Form_Zephalin& form) {
                                     // The first argument is the target and the second the dragged
                                     // swatch: orange moves from 0 to 5, and the empty swatch 5
                                     // goes to 0.
                                     form.Label_Palette_DragDrop(5, form.Label_Palette(0));
                                 }},
                      ChangeCase{"DropOnClearEmptiesOne",
                                 [](testing::FakePlatform&, Form_Zephalin& form) {
                                     form.Label_Clear_DragDrop(form.Label_Palette(1));
                                 }},
                      ChangeCase{"ClearEmptiesAll",
                                 [](testing::FakePlatform&, Form_Zephalin& form) {
                                     form.Label_Clear_Click();
                                 }},
                      ChangeCase{"ChoosingASavedPaletteLoadsIt",
                                 [](testing::FakePlatform&, Form_Zephalin& form) {
                                     form.Combo_Pallette.user_choose(0);
                                 }},
                      ChangeCase{"SaveEmptiesThePalette",
                                 [](testing::FakePlatform&, Form_Zephalin& form) {
                                     // Saving under a name empties the window's palette, which is
                                     // itself a change that the working palette's file has to
                                     // follow.
                                     form.Combo_Pallette.user_typed("new");
                                     form.Label_Save_Click();
                                 }}),
    [](const ::testing::TestParamInfo<ChangeCase>& param) {
        return std::string(param.param.name);
    });

// What a backend's save timer goes through: each time it starts, its second starts anew.
class SaveTimerRuns final : public forms::Observer {
  public:
    explicit SaveTimerRuns(const Form_Zephalin& form) : form_(form) {}
    std::vector<std::string> runs;
    void changed(forms::Control& control, forms::Prop prop) override {
        if (&control != &form_.Timer_Save || prop != forms::Prop::Enabled) return;
        // Asks the form whether the timer really ticks and records only transitions, so setting
        // Enabled to true on a timer that already runs adds no entry.
        const bool now = form_.ticking(form_.Timer_Save);
        if (now != running_) runs.emplace_back(now ? "started" : "stopped");
        running_ = now;
    }

  private:
    const Form_Zephalin& form_;
    bool running_ = false;
};

// Were each change to restart the second, a steady stream of changes would never be written.
TEST(WorkingPalette, LaterChangesLeaveTheRunningSaveTimerAlone) {
    testing::FakePlatform fake;
    Form_Zephalin form(fake, Version{1, 0, 0});
    SaveTimerRuns timer(form);
    // Attached before load, so that a start during loading would be recorded too and break the
    // expected list. 15 twips per pixel corresponds to 96 dpi.
    form.attach(&timer, nullptr, 0, 15.0, 15.0, {});
    form.load();
    fill(form, {{0, kOrange}, {1, kSlate}});

    form.Label_Palette_DragDrop(5, form.Label_Palette(0));
    form.Label_Palette_DragDrop(6, form.Label_Palette(1));
    // Orange has gone from 0 to 5 and slate from 1 to 6; clearing 5 removes the orange, so only
    // slate at 6 is left to be written.
    form.Label_Clear_DragDrop(form.Label_Palette(5));
    EXPECT_EQ(timer.runs, std::vector<std::string>{"started"});

    form.Timer_Save.raise_timer();
    EXPECT_EQ(stored_working_palette(fake), palette_with({{6, kSlate}}));
    EXPECT_EQ(timer.runs, (std::vector<std::string>{"started", "stopped"}));
    // The observer is declared after the form and so destroyed before it; the form has to let go
    // of it first.
    form.detach();
}

TEST(WorkingPalette, ARefusedWriteKeepsTheSwatches) {
    testing::FakePlatform fake;
    Form_Zephalin form(fake, Version{1, 0, 0});
    form.Form_Load();
    fill(form, {{2, kSlate}});
    form.Label_Palette_DragDrop(7, form.Label_Palette(2));
    // Set only after the drop has changed the palette, so the write that fails is the one made by
    // the timer's tick.
    fake.fail_writes = true;

    form.Timer_Save.raise_timer();

    EXPECT_EQ(palette_of(form), palette_with({{7, kSlate}}));
    EXPECT_FALSE(fake.directory().exists("ColorPalette.ini"));
}

TEST(WorkingPalette, SavingNowWritesWithoutAChangeAndStopsTheTimer) {
    testing::FakePlatform fake;
    Form_Zephalin form(fake, Version{1, 0, 0});
    form.Form_Load();
    fill(form, {{4, kOrange}});
    // Started by hand because filling does not start it; otherwise the final check that saving
    // stops the timer would prove nothing.
    form.Timer_Save.Enabled = true;

    form.Save_Working_Palette();

    EXPECT_EQ(stored_working_palette(fake), palette_with({{4, kOrange}}));
    EXPECT_FALSE(form.Timer_Save.Enabled);
}

}  // namespace
}  // namespace zephalin
