// The working palette is written within a second of each change, not only when the window
// closes, so that a kill or a power cut takes away at most that second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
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

// A full disk, say, that is freed a moment later: the change must still reach the disk, and the
// user hears of the trouble once, not each second, and of its end.
TEST(WorkingPalette, AFailedWriteIsTriedAgainEachSecondAndSaidOnce) {
    testing::FakePlatform fake;
    Form_Zephalin form(fake, Version{1, 0, 0});
    form.load();
    fill(form, {{2, kSlate}});
    form.Label_Palette_DragDrop(7, form.Label_Palette(2));
    fake.fail_writes = true;

    form.Timer_Save.raise_timer();
    form.Timer_Save.raise_timer();

    EXPECT_EQ(palette_of(form), palette_with({{7, kSlate}})) << "the window keeps the swatches";
    EXPECT_FALSE(fake.directory().exists("ColorPalette.ini"));
    EXPECT_TRUE(form.ticking(form.Timer_Save)) << "nothing would try again";
    EXPECT_EQ(form.Label_Pallette_Label.Caption.get(), Form_Zephalin::kUnsavedHeader);
    ASSERT_EQ(fake.reports.size(), 1u);
    EXPECT_NE(fake.reports[0].find("ColorPalette.ini"), std::string::npos) << fake.reports[0];

    fake.fail_writes = false;
    form.Timer_Save.raise_timer();

    EXPECT_EQ(stored_working_palette(fake), palette_with({{7, kSlate}}));
    EXPECT_FALSE(form.ticking(form.Timer_Save));
    EXPECT_EQ(form.Label_Pallette_Label.Caption.get(), Form_Zephalin::kPaletteHeader);
    EXPECT_EQ(fake.reports.size(), 2u) << "the end of the trouble goes unsaid";
}

// The program directory stopped taking files while the program ran: the files go where a start
// would now put them, and the change is written there at once.
TEST(WorkingPalette, AWriteThatTheDirectoryRefusesMovesTheFilesAndWritesThere) {
    testing::FakePlatform fake;
    const testing::TempDir user;
    Form_Zephalin form(fake, Version{1, 0, 0});
    form.load();
    fill(form, {{2, kSlate}});
    form.Label_Palette_DragDrop(9, form.Label_Palette(2));
    fake.fail_writes = true;
    fake.move_to = user.path();

    form.Timer_Save.raise_timer();

    EXPECT_EQ(fake.program_directory(), user.path());
    EXPECT_EQ(stored_working_palette(fake), palette_with({{9, kSlate}}));
    EXPECT_TRUE(user.exists("ColorPalette.ini"));
    EXPECT_FALSE(form.ticking(form.Timer_Save));
    EXPECT_EQ(form.Label_Pallette_Label.Caption.get(), Form_Zephalin::kPaletteHeader);
    ASSERT_EQ(fake.reports.size(), 1u);
    EXPECT_NE(fake.reports[0].find(user.path()), std::string::npos) << fake.reports[0];
}

TEST(WorkingPalette, AWriteThatFailsAtTheCloseIsSaidEvenWhenSaidBefore) {
    testing::FakePlatform fake;
    Form_Zephalin form(fake, Version{1, 0, 0});
    form.load();
    fill(form, {{3, kOrange}});
    form.Label_Clear_DragDrop(form.Label_Palette(3));
    fake.fail_writes = true;
    form.Timer_Save.raise_timer();

    form.unload();

    ASSERT_EQ(fake.reports.size(), 2u);
    EXPECT_NE(fake.reports[1].find("lost"), std::string::npos) << fake.reports[1];
}

// A backend's event loop on a clock of the test's own: the main timer ticks every 100 ms, a tick
// that acts on a hot key pauses and holds every other event back meanwhile, and the save timer
// fires its interval after it starts.
class FakeEventLoop final : public forms::Observer {
  public:
    FakeEventLoop(Form_Zephalin& form, testing::FakePlatform& fake) : form_(form), fake_(fake) {
        form_.attach(this, nullptr, 0, 15.0, 15.0, {});
        form_.load();
    }
    ~FakeEventLoop() override { form_.detach(); }
    FakeEventLoop(const FakeEventLoop&) = delete;
    FakeEventLoop& operator=(const FakeEventLoop&) = delete;

    std::int64_t now = 0;
    std::map<std::int64_t, std::function<void()>> user_events;
    // When each change that is not yet on disk was made.
    std::vector<std::int64_t> unwritten;
    // How long after its change each change reached the disk.
    std::vector<std::int64_t> delays;

    void changed(forms::Control& control, forms::Prop prop) override {
        if (&control != &form_.Timer_Save || prop != forms::Prop::Enabled) return;
        if (!form_.ticking(form_.Timer_Save))
            save_due_.reset();
        else if (!save_due_)
            save_due_ = now + form_.Timer_Save.Interval;
    }

    void run_until(std::int64_t end) {
        for (;;) {
            const std::int64_t user = user_events.empty() ? end + 1 : user_events.begin()->first;
            const std::int64_t at = std::min({save_due_.value_or(end + 1), user, next_tick_});
            if (at > end) return;
            now = std::max(now, at);
            if (save_due_ && *save_due_ == at)
                save();
            else if (user == at)
                act(user_events.extract(user_events.begin()).mapped());
            else
                tick(at);
        }
    }

  private:
    void act(const std::function<void()>& event) {
        const auto before = palette_of(form_);
        event();
        if (palette_of(form_) != before) unwritten.push_back(now);
    }
    void tick(std::int64_t at) {
        const std::size_t pauses = fake_.sleeps.size();
        act([this] { form_.Timer_Main.raise_timer(); });
        for (std::size_t i = pauses; i < fake_.sleeps.size(); ++i) now += fake_.sleeps[i];
        next_tick_ = std::max(at + 100, now);
    }
    void save() {
        save_due_.reset();
        form_.Timer_Save.raise_timer();
        if (form_.ticking(form_.Timer_Save)) return;  // failed, or another change came meanwhile
        for (const std::int64_t change : unwritten) delays.push_back(now - change);
        unwritten.clear();
    }

    Form_Zephalin& form_;
    testing::FakePlatform& fake_;
    std::optional<std::int64_t> save_due_;
    std::int64_t next_tick_ = 100;  // the first tick came with the load
};

// Alt held adds a colour each tick for a while, and over a colour already there it only pauses
// each tick: a drop just before such a run of pauses is written after one of them. What is left
// of the second once the write has begun is the write's own.
TEST(WorkingPalette, EachChangeIsWrittenWithinASecondOfItWhileAltPausesTheTicks) {
    testing::FakePlatform fake;
    Form_Zephalin form(fake, Version{1, 0, 0});
    FakeEventLoop loop(form, fake);
    fake.screen = [&loop](std::int32_t, std::int32_t) {
        return static_cast<platform::Color>(0x000101 * std::min<std::int64_t>(loop.now / 100, 9));
    };
    const auto alt = [&fake](bool down) {
        return [&fake, down] { fake.keys_down[platform::VK_MENU] = down; };
    };
    loop.user_events[50] = alt(true);
    loop.user_events[1450] = alt(false);
    loop.user_events[2150] = [&form] { form.Label_Palette_DragDrop(20, form.Label_Palette(0)); };
    loop.user_events[2160] = alt(true);
    loop.user_events[3450] = alt(false);

    loop.run_until(6000);

    EXPECT_TRUE(loop.unwritten.empty());
    ASSERT_GE(loop.delays.size(), 10u) << "Alt added too few colours for the case to matter";
    EXPECT_LE(*std::max_element(loop.delays.begin(), loop.delays.end()),
              Form_Zephalin::kSaveWithinMs - 100);
    EXPECT_EQ(stored_working_palette(fake), palette_of(form));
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
