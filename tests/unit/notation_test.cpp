/*
 * Checks the texts that Prepare_Color derives from a colour: hex, decimal and percent notations
 * and a name looked up in ColorName.ini. Prepared texts are read from the Tag of the four colour
 * rows, and the form's own Tag holds the colour number. The header check box decides whether the
 * notations are wrapped. The tests also cover when a preparation is repeated: the fake platform
 * records calls, so table reads can be counted, and edits to the file must show up on a form that
 * is already running.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/Form_Zephalin.h"
#include "tests/support/fake_platform.h"

namespace zephalin {
namespace {

class NotationTest : public ::testing::Test {
  protected:
    testing::FakePlatform fake;
    Form_Zephalin form{fake, Version{1, 0, 0}};

    // Reads the Tag and not the Caption, because preparing a colour leaves what the rows display
    // unchanged.
    std::string row(int i) { return form.Label_Color(i).Tag; }
    // Counts since the last forget_calls(), or since the fixture was built if there was none. Each
    // matching name adds 1.
    int table_reads() {
        int count = 0;
        for (const std::string& call : fake.calls) count += call == "GetPrivateProfileString";
        return count;
    }
    // The system tells of an edit a moment after it: prepares red again, as the ticks do, until
    // row 3 names it so or a deadline passes.
    bool red_becomes(const std::string& name) {
        // A steady clock is not moved by changes to the system time, so the limit stays five
        // seconds. The loop tests its condition last, so red is prepared at least once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            form.Prepare_Color(255);
            if (row(3) == name) return true;
            std::this_thread::yield();
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
};

// hex, rgb and percent are the bare texts; the test adds the "#" and "rgb(...)" wrapping itself.
// contrast is the expected result of Contrast_Color: 0 is black, 16777215 white.
struct Notation {
    forms::Color color;
    const char* tag;
    const char* hex;
    const char* rgb;
    const char* percent;
    forms::Color contrast;
};

// The notations use the low 24 bits, while tag keeps the whole signed number: -2147483633 has 15
// in its lowest byte and so reads 15,0,0. 8421504 and 8421503 differ by one in red, 128 against
// 127, and lie on either side of the switch from black to white contrast.
constexpr Notation kNotations[] = {
    {255, "255", "ff0000", "255,0,0", "100%,0%,0%", 16777215},
    {8421504, "8421504", "808080", "128,128,128", "50%,50%,50%", 0},
    {16777215, "16777215", "ffffff", "255,255,255", "100%,100%,100%", 0},
    {0, "0", "000000", "0,0,0", "0%,0%,0%", 16777215},
    {4227327, "4227327", "ff8040", "255,128,64", "100%,50%,25%", 0},
    {-2147483633, "-2147483633", "0f0000", "15,0,0", "6%,0%,0%", 16777215},
    {16777216, "16777216", "000000", "0,0,0", "0%,0%,0%", 16777215},
    {8421503, "8421503", "7f8080", "127,128,128", "50%,50%,50%", 16777215},
    {8355711, "8355711", "7f7f7f", "127,127,127", "50%,50%,50%", 16777215},
    {0x00FE0201, "16646657", "0102fe", "1,2,254", "0%,1%,100%", 16777215},
};

TEST_F(NotationTest, WrappedAndBareTextsOfEveryColour) {
    for (const Notation& n : kNotations) {
        SCOPED_TRACE(n.tag);
        form.Check_Header.Value = 1;
        form.Prepare_Color(n.color);
        EXPECT_EQ(form.Tag, std::string(n.tag));
        EXPECT_EQ(row(0), std::string("#") + n.hex);
        EXPECT_EQ(row(1), std::string("rgb(") + n.rgb + ")");
        EXPECT_EQ(row(2), std::string("rgb(") + n.percent + ")");
        EXPECT_EQ(Form_Zephalin::Contrast_Color(n.color), n.contrast);

        // The same colour is prepared a second time, so it is the changed switch that makes the
        // rows be written anew.
        form.Check_Header.Value = 0;
        form.Prepare_Color(n.color);
        EXPECT_EQ(form.Tag, std::string(n.tag));
        EXPECT_EQ(row(0), n.hex);
        EXPECT_EQ(row(1), n.rgb);
        EXPECT_EQ(row(2), n.percent);
    }
}

// A byte is scaled by 100/255 and rounded: 1 gives 0.39 and so 0%, 2 gives 0.78 and so 1%, 127
// gives 49.8 and so 50%. The switch is off, so the text has no "rgb(" around it.
TEST(Percentages, RoundToTheNearestWholeNumber) {
    const std::pair<int, const char*> cases[] = {{1, "0%"},    {2, "1%"},    {64, "25%"},
                                                 {127, "50%"}, {128, "50%"}, {254, "100%"},
                                                 {255, "100%"}};
    testing::FakePlatform fake;
    Form_Zephalin form(fake, Version{1, 0, 0});
    form.Check_Header.Value = 0;
    for (const auto& [byte, text] : cases) {
        form.Prepare_Color(forms::rgb(byte, 0, 0));
        EXPECT_EQ(form.Label_Color(2).Tag, std::string(text) + ",0%,0%") << byte;
    }
}

// The rows keep their opening caption and colours after a preparation, although their tags have
// been filled.
TEST_F(NotationTest, PreparationShowsNothing) {
    form.Prepare_Color(255);
    for (auto& label : form.Label_Color) {
        EXPECT_EQ(label.Caption, std::string());
        EXPECT_EQ(label.BackColor, forms::kWhite);
        EXPECT_EQ(label.ForeColor, forms::kSystemWindowText);
    }
}

TEST_F(NotationTest, NameComesFromTheTableUnderTheWrappedKeyWhateverTheSwitch) {
    // The keys carry the "#" even though the switch is off and row 0 then reads ff0000 without it.
    fake.directory().write("ColorName.ini", "[ColorName]\r\n#ff0000=赤 red\r\n#00FF00=lime\r\n");
    form.Check_Header.Value = 0;
    form.Prepare_Color(255);
    EXPECT_EQ(row(3), "赤 red");
    form.Prepare_Color(forms::rgb(0, 255, 0));
    EXPECT_EQ(row(3), "lime");  // capital digits in the table serve too
    form.Prepare_Color(forms::rgb(1, 2, 3));
    EXPECT_EQ(row(3), "");
}

// A name of 1023 characters comes through whole; one of 1026 loses its last three.
TEST_F(NotationTest, LongNameIsShownUpToTheTablesLimit) {
    const std::string longest(1023, 'n');
    fake.directory().write("ColorName.ini",
                           "[ColorName]\n#ff0000=" + longest + "\n#00ff00=" + longest + "cut\n");
    form.Prepare_Color(255);
    EXPECT_EQ(row(3), longest);
    form.Prepare_Color(forms::rgb(0, 255, 0));
    EXPECT_EQ(row(3), longest);
}

TEST_F(NotationTest, EditedTableIsSeenWithoutARestart) {
    fake.directory().write("ColorName.ini", "[ColorName]\n#ff0000=red\n");
    form.Prepare_Color(255);
    EXPECT_EQ(row(3), "red");
    // Same size, so only the file's time and identity tell the two apart.
    fake.directory().write("ColorName.ini", "[ColorName]\n#ff0000=rot\n");
    EXPECT_TRUE(red_becomes("rot"));
    // Replaced as editors save: a new file renamed over the old one.
    fake.directory().write("ColorName.new", "[ColorName]\n#ff0000=rouge\n");
    std::filesystem::rename(fake.directory().file("ColorName.new"),
                            fake.directory().file("ColorName.ini"));
    EXPECT_TRUE(red_becomes("rouge"));
    // Deleting the table counts as an edit too: the name found earlier must go, and a file created
    // afterwards must be noticed again.
    std::remove(fake.directory().file("ColorName.ini").c_str());
    EXPECT_TRUE(red_becomes(""));
    fake.directory().write("ColorName.ini", "[ColorName]\n#ff0000=rosso\n");
    EXPECT_TRUE(red_becomes("rosso"));
}

// The steps run in order on one form, each starting from what the step before left. The name does
// not depend on the switch, yet changing the switch reads the table once more. Going back to the
// first colour also costs a read, so an earlier colour's result is not kept.
TEST_F(NotationTest, OnlyAChangeOfColourSwitchOrTableIsPreparedAgain) {
    fake.directory().write("ColorName.ini", "[ColorName]\n#ff0000=red\n#0000ff=blue\n");
    form.Prepare_Color(255);
    struct Step {
        const char* what;
        forms::Color color;
        int header;
        int reads;
        const char* row0;
        const char* row3;
    };
    const Step steps[] = {
        {"same again", 255, 1, 0, "#ff0000", "red"},
        {"switch off", 255, 0, 1, "ff0000", "red"},
        {"switch off again", 255, 0, 0, "ff0000", "red"},
        {"other colour", forms::rgb(0, 0, 255), 0, 1, "0000ff", "blue"},
        {"first colour back", 255, 0, 1, "ff0000", "red"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Calls are forgotten before each step, so reads counts that step alone.
        fake.forget_calls();
        form.Check_Header.Value = step.header;
        form.Prepare_Color(step.color);
        EXPECT_EQ(table_reads(), step.reads);
        EXPECT_EQ(row(0), step.row0);
        EXPECT_EQ(row(3), step.row3);
        EXPECT_EQ(form.Tag, std::to_string(step.color));
    }
}

// Looking up a name must not leave an empty table behind in the directory.
TEST_F(NotationTest, MissingTableNamesNothingAndCreatesNoFile) {
    form.Prepare_Color(255);
    EXPECT_EQ(row(3), "");
    EXPECT_FALSE(fake.directory().exists("ColorName.ini"));
}

// An entry holding this marker text leaves row 3 empty, just as a missing key does.
TEST_F(NotationTest, StoredMissingMarkerReadsAsNoName) {
    fake.directory().write("ColorName.ini", "[ColorName]\n#ff0000=未設定\n");
    form.Prepare_Color(255);
    EXPECT_EQ(row(3), "");
}

// After the switch goes off, row 0 drops its "#" while the form's tag and the name in row 3 stay
// as they were.
TEST_F(NotationTest, SwitchChangedBetweenPreparationsChangesRowsZeroToTwoOnly) {
    fake.directory().write("ColorName.ini", "[ColorName]\n#ff8040=orange\n");
    form.Prepare_Color(4227327);
    const std::string tag = form.Tag;
    form.Check_Header.Value = 0;
    form.Prepare_Color(4227327);
    EXPECT_EQ(form.Tag, tag);
    EXPECT_EQ(row(0), "ff8040");
    EXPECT_EQ(row(3), "orange");
}

}  // namespace
}  // namespace zephalin
