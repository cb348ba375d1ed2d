/*
 * Provokes each of four refusals through the form's controls and checks how the user is told: a
 * text, the control it stands beside, one beep and a running timer. The fixture's helper performs
 * the refused action and returns the control to expect, so the same tests serve all four cases,
 * including the two ways a notice goes, by the timer's tick or by a key. Two further tests count
 * property changes through an observer, for a refusal that follows another and for a key without a
 * notice. Attached forms are detached before their observer and clipboard are destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "app/Form_Zephalin.h"
#include "palette/palette_name.h"
#include "tests/support/fake_platform.h"

namespace zephalin {
namespace {

// A clipboard that another program holds.
class HeldClipboard final : public forms::Clipboard {
  public:
    void Clear() override {}
    // The false result is what turns a click on a copy label into the kClipboardHeld refusal.
    bool SetText(std::string_view) override { return false; }
};

enum class Refusal { kUnsafeName, kSaveFailed, kDeleteFailed, kClipboardHeld };

class NoticeTest : public ::testing::TestWithParam<Refusal> {
  protected:
    void SetUp() override {
        form.attach(nullptr, &clipboard, 0, 15.0, 15.0, {});
        // Must exist before Form_Load, which reads the listing; it is the entry that kDeleteFailed
        // later picks as index 0.
        fake.directory().write("ColorPalette_Kept.ini", "[ColorPalette]\r\n");
        form.Form_Load();
    }
    void TearDown() override { form.detach(); }

    // The refusal, and the control its notice must stand beside.
    const forms::Control& refuse(Refusal refusal) {
        switch (refusal) {
            case Refusal::kUnsafeName:
                form.Combo_Pallette.user_typed("a/b");
                form.Label_Save.raise_click();
                return form.Combo_Pallette;
            case Refusal::kSaveFailed:
                fake.fail_writes = true;
                form.Combo_Pallette.user_typed("New");
                form.Label_Save.raise_click();
                return form.Combo_Pallette;
            case Refusal::kDeleteFailed:
                fake.fail_deletes = true;
                // Delete acts on the chosen list entry, so one has to be chosen first or the click
                // would do nothing.
                form.Combo_Pallette.user_choose(0);
                form.Label_Delete.raise_click();
                return form.Combo_Pallette;
            case Refusal::kClipboardHeld:
                form.Label_Copy_Click(2);
                return form.Label_Copy(2);
        }
        return form;
    }

    // Counts from the fake's construction, so an expected total of 1 also means that SetUp did not
    // beep.
    int beeps() const { return static_cast<int>(std::ranges::count(fake.calls, "MessageBeep")); }

    HeldClipboard clipboard;
    testing::FakePlatform fake;
    // Declared after the platform and the clipboard, so it is destroyed before them.
    Form_Zephalin form{fake, Version{1, 0, 0}};
};

TEST_P(NoticeTest, ARefusalSaysWhyAtOnceBesideItsControlAndOnce) {
    const forms::Control& beside = refuse(GetParam());
    EXPECT_FALSE(form.notice().empty());
    EXPECT_EQ(form.notice_beside(), &beside);
    EXPECT_EQ(beeps(), 1);
    EXPECT_TRUE(form.Timer_Notice.Enabled);
    EXPECT_EQ(form.Timer_Notice.Interval, Form_Zephalin::kNoticeMs);
}

TEST_P(NoticeTest, TheNoticeGoesWithItsTimersTick) {
    refuse(GetParam());
    form.Timer_Notice.raise_timer();
    EXPECT_EQ(form.notice(), "");
    EXPECT_EQ(form.notice_beside(), nullptr);
    EXPECT_FALSE(form.Timer_Notice.Enabled);
}

TEST_P(NoticeTest, TheNoticeGoesAtTheNextKey) {
    refuse(GetParam());
    form.user_key_down();
    EXPECT_EQ(form.notice(), "");
    EXPECT_FALSE(form.Timer_Notice.Enabled);
}

std::string refusal_name(const ::testing::TestParamInfo<Refusal>& param_info) {
    // Indexed by the enumerator's value, so the names must stay in the order of Refusal.
    static constexpr const char* kNames[] = {"UnsafeName", "SaveFailed", "DeleteFailed",
                                             "ClipboardHeld"};
    return kNames[static_cast<int>(param_info.param)];
}

INSTANTIATE_TEST_SUITE_P(Refusals, NoticeTest,
                         ::testing::Values(Refusal::kUnsafeName, Refusal::kSaveFailed,
                                           Refusal::kDeleteFailed, Refusal::kClipboardHeld),
                         refusal_name);

// A later refusal says its own reason beside its own control, for the whole time again.
TEST(Notice, ASecondRefusalReplacesTheFirstAndRestartsItsTime) {
    struct Recorder final : forms::Observer {
        int restarts = 0;
        void changed(forms::Control& control, forms::Prop prop) override {
            // Counts changes in both directions, so stopping and starting the timer adds two.
            if (control.Name == "Timer_Notice" && prop == forms::Prop::Enabled) ++restarts;
        }
    } recorder;
    HeldClipboard clipboard;
    testing::FakePlatform fake;
    Form_Zephalin form(fake, Version{1, 0, 0});
    form.attach(&recorder, &clipboard, 0, 15.0, 15.0, {});
    form.Combo_Pallette.user_typed("a:b");
    form.Label_Save.raise_click();
    // The first refusal changes the timer too; only what comes after this point belongs to the
    // second.
    const int after_first = recorder.restarts;
    form.Label_Copy_Click(0);
    EXPECT_EQ(form.notice_beside(), &form.Label_Copy(0));
    // The first reason was kPaletteNameRule, for the colon in the typed name, so a text left over
    // from it would show here.
    EXPECT_NE(form.notice(), kPaletteNameRule);
    EXPECT_EQ(recorder.restarts - after_first, 2) << "stopped and started again";
    EXPECT_TRUE(form.Timer_Notice.Enabled);
    form.detach();
}

// Without a notice showing, a key changes nothing the backends would have to show.
TEST(Notice, AKeyWithoutANoticeChangesNothing) {
    struct Recorder final : forms::Observer {
        int notices = 0;
        void changed(forms::Control&, forms::Prop prop) override {
            if (prop == forms::Prop::Notice) ++notices;
        }
    } recorder;
    testing::FakePlatform fake;
    Form_Zephalin form(fake, Version{1, 0, 0});
    form.attach(&recorder, nullptr, 0, 15.0, 15.0, {});
    form.user_key_down();
    EXPECT_EQ(recorder.notices, 0);
    form.detach();
}

}  // namespace
}  // namespace zephalin
