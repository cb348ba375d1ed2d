/*
 * Checks when the form tells a screen reader something, and in which order. An observer notes the
 * accessible name of a control at the moment its Announce change arrives, while the tests set the
 * colour under the pointer and call the main timer's handler by hand. Time is therefore counted in
 * ticks, and a rest is a run of ticks with the same colour.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Form_Zephalin.h"
#include "tests/support/fake_platform.h"

namespace zephalin {
namespace {

// What a screen reader would be told, by the control's accessible name.
class Announcements final : public forms::Observer {
  public:
    void changed(forms::Control& control, forms::Prop prop) override {
        if (prop == forms::Prop::Announce) said.push_back(control.form().accessible(control).name);
    }
    std::vector<std::string> said;
};

constexpr forms::Color kSlate = 0x008f5a3c;  // #3c5a8f, named in the table below
constexpr forms::Color kRed = 255;           // unnamed

class AnnounceTest : public ::testing::Test {
  protected:
    // The body runs after form has been built, so the form has to read the name table later than
    // its construction for the tests to hear "Colour name".
    AnnounceTest() {
        fake.directory().write("ColorName.ini", "[ColorName]\r\n#3c5a8f=slate\r\n");
        form.attach(&heard, nullptr, 0, 15.0, 15.0, {});
    }
    // heard is declared after form and dies before it, so the form must let go of it here, while
    // both still exist.
    ~AnnounceTest() override { form.detach(); }

    // One tick for each colour, the pointer on it.
    void ticks(const std::vector<forms::Color>& colors) {
        for (const forms::Color color : colors) {
            // Captures the colour by copy, because fake.screen stays in use after the loop
            // variable is gone.
            fake.screen = [color](std::int32_t, std::int32_t) { return color; };
            form.Timer_Main_Timer();
        }
    }
    std::vector<std::string> heard_since(std::size_t from) const {
        return {heard.said.begin() + static_cast<std::ptrdiff_t>(from), heard.said.end()};
    }

    testing::FakePlatform fake;
    Form_Zephalin form{fake, Version{1, 0, 0}};
    Announcements heard;
};

using Said = std::vector<std::string>;

TEST_F(AnnounceTest, APointerRestingHalfASecondIsToldTheColourOnceNameFirst) {
    ticks(std::vector<forms::Color>(5, kSlate));
    EXPECT_EQ(heard.said, Said{}) << "after five ticks";
    ticks({kSlate});
    EXPECT_EQ(heard.said, (Said{"Colour name", "Hexadecimal"})) << "at the sixth";
    ticks(std::vector<forms::Color>(30, kSlate));
    EXPECT_EQ(heard.said.size(), 2u) << "not again while it rests";

    // A new colour starts a new count of six ticks. Red has no entry in the table, so only the
    // hexadecimal row is told.
    ticks(std::vector<forms::Color>(6, kRed));
    EXPECT_EQ(heard_since(2), Said{"Hexadecimal"}) << "a colour without a name";
}

TEST_F(AnnounceTest, APointerOnTheMoveOrOnUnreadablePixelsIsToldNothing) {
    // The longest run here is two ticks, far from the six that count as a rest.
    for (int i = 0; i < 20; ++i) ticks({kSlate, kSlate, kRed});
    ticks(std::vector<forms::Color>(20, -1));
    // Six reds in all, but the unreadable pixel splits them into three and three and the count
    // starts again.
    ticks({kRed, kRed, kRed, -1, kRed, kRed, kRed});
    EXPECT_EQ(heard.said, Said{});
}

TEST_F(AnnounceTest, HoldARecallAnAddAndACopyAreToldAtOnceAndAHeldDisplayNeverRests) {
    ticks({kSlate});
    form.Label_Hold_Click();
    EXPECT_EQ(heard.said, (Said{"Colour name", "Hexadecimal"})) << "Hold on";
    ticks(std::vector<forms::Color>(20, kSlate));
    form.Label_Copy_Click(1);
    EXPECT_EQ(heard_since(2), Said{"RGB"}) << "Copy of the second row";
    form.Label_Hold_Click();
    EXPECT_EQ(heard.said.size(), 3u) << "Hold off says nothing";

    // Hold is off again by now, so the tick reads red before Alt adds it. The key is let go at
    // once to keep it out of the later steps.
    fake.keys_down[platform::VK_MENU] = true;
    ticks({kRed});
    fake.keys_down[platform::VK_MENU] = false;
    EXPECT_EQ(heard_since(3), (Said{"Swatch 1, #ff0000", "Hexadecimal"})) << "Alt adds";
    form.Label_Palette_Click(0);
    EXPECT_EQ(heard_since(5), Said{"Hexadecimal"}) << "a recall";
}

}  // namespace
}  // namespace zephalin
