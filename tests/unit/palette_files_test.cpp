/*
 * Checks how palettes travel between the form's swatches and ini files in a temporary directory
 * that the fake platform serves as the program's own. Form_Load lists the files named
 * ColorPalette_ plus a name and reads the working palette; choosing an entry loads it, Save and
 * Delete act on the name field and the chosen entry, and Form_Unload writes the working palette
 * back. The tests compare files, list, field and swatches together, since a refused or failed
 * action must leave them as they were. Forms must be loaded before an entry can be chosen, because
 * the list is filled then.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/Form_Zephalin.h"
#include "palette/palette_name.h"
#include "tests/support/fake_platform.h"
#include "tests/support/swatches.h"
#include "tests/support/text.h"

namespace zephalin {
namespace {

using namespace testing::swatches;

namespace fs = std::filesystem;
using testing::lines_of;

constexpr forms::Color kSlate = 0x00563412;  // stored as 5649426

// Every swatch filled, so that a load must set each one.
void fill_all(Form_Zephalin& form) {
    // This colour is neither white nor stored in any file here, so a swatch that a load skipped
    // keeps it and fails the comparison.
    for (int slot = 0; slot < 32; ++slot) fill(form, {{slot, 0x00ABCDEF}});
}

std::vector<std::string> listed(const Form_Zephalin& form) {
    std::vector<std::string> items = form.Combo_Pallette.items();
    std::ranges::sort(items);  // the listing order is the system's
    return items;
}

// Picks the list entry with that name, as the user would.
void choose(Form_Zephalin& form, std::string_view name) {
    // The name must match exactly, letter case included. One that is not listed records a failure
    // and leaves the form alone, so the test runs on with the palette it had.
    const auto& items = form.Combo_Pallette.items();
    const auto found = std::ranges::find(items, name);
    if (found == items.end()) {
        ADD_FAILURE() << "not listed: \"" << name << "\"";
        return;
    }
    form.Combo_Pallette.user_choose(static_cast<int>(found - items.begin()));
}

// Each line gets a CR LF, the last one too, and an empty string gives a blank line.
std::string ini(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// A palette file as the program writes it from nothing.
std::vector<std::string> written_from_nothing(const Filled& filled) {
    // Gives 33 lines, the section and then Palette0 to Palette31 in order. The caption decides
    // what is written: filled white becomes 16777215, an empty swatch "x", though both are white.
    std::vector<std::string> lines = {"[ColorPalette]"};
    const std::vector<Swatch> palette = palette_with(filled);
    for (int slot = 0; slot < 32; ++slot) {
        const Swatch& swatch = palette[static_cast<std::size_t>(slot)];
        lines.push_back("Palette" + std::to_string(slot) + "=" +
                        (swatch.caption == "x" ? "x" : std::to_string(swatch.color)));
    }
    return lines;
}

// Everything under the directory, as relative paths.
std::set<std::string> entries_under(const std::string& directory) {
    std::set<std::string> entries;
    // Walks into folders and lists them as well, so a temporary file left behind or a file put in
    // the wrong folder shows up.
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        entries.insert(fs::relative(entry.path(), directory).string());
    return entries;
}

int count_calls(const testing::FakePlatform& fake, std::string_view name) {
    return static_cast<int>(std::ranges::count(fake.calls, name));
}

// Records what the name field showed, one entry per change the program made.
class FieldRecorder final : public forms::Observer {
  public:
    std::vector<std::string> texts;
    void changed(forms::Control& control, forms::Prop prop) override {
        // The cast holds because the control of this name is the form's combo box; the name has to
        // be tested first.
        if (control.Name == "Combo_Pallette" && prop == forms::Prop::Text)
            texts.push_back(static_cast<forms::ComboBox&>(control).Text);
    }
};

// Counts the times the program selected the name field's text.
class SelectionCounter final : public forms::Observer {
  public:
    int selected = 0;
    void changed(forms::Control& control, forms::Prop prop) override {
        if (control.Name == "Combo_Pallette" && prop == forms::Prop::Selection) ++selected;
    }
};

class PaletteFilesTest : public ::testing::Test {
  protected:
    FieldRecorder field;  // outlives the form it watches
    testing::FakePlatform fake;
    Form_Zephalin form{fake, Version{1, 0, 0}};

    testing::TempDir& dir() { return fake.directory(); }
};

TEST_F(PaletteFilesTest, LoadFillsThePresentEntriesAndEmptiesTheMissingOnes) {
    dir().write("ColorPalette_Few.ini",
                ini({"[ColorPalette]", "Palette0=255", "Palette5=16711680", "Palette31=0"}));
    form.Form_Load();
    // Done after Form_Load and before the choice, so that the slots the file does not mention have
    // a colour the load must remove.
    fill_all(form);
    choose(form, "Few");
    EXPECT_EQ(palette_of(form), palette_with({{0, 255}, {5, 16711680}, {31, 0}}));
    EXPECT_EQ(form.Combo_Pallette.Text.get(), "Few");
    EXPECT_EQ(form.Combo_Pallette.ListIndex(), 0);
}

TEST_F(PaletteFilesTest, LoadOfAFileGoneSinceTheListingEmptiesEverySwatch) {
    dir().write("ColorPalette_Gone.ini", ini({"[ColorPalette]", "Palette0=255"}));
    form.Form_Load();
    // Removed after the listing, so the entry can still be chosen. Loading it must empty the
    // swatches and, as checked last, not create the file.
    fs::remove(dir().file("ColorPalette_Gone.ini"));
    fill_all(form);
    choose(form, "Gone");
    EXPECT_EQ(palette_of(form), palette_with({}));
    EXPECT_FALSE(dir().exists("ColorPalette_Gone.ini"));
}

TEST_F(PaletteFilesTest, StoredValueIsAColourOnlyWhenADecimalFrom0To16777215) {
    // Each case takes the slot of its position in one file, so the table can hold at most 32.
    // 16777215 and a rejected value both end up white; the caption, "" or "x", tells them apart.
    const std::pair<std::string_view, std::optional<forms::Color>> cases[] = {
        {"255", 255},
        {"0", 0},
        {"16777215", forms::kWhite},  // filled white, not an empty slot
        {"16711680", 16711680},
        {"000000255", 255},
        {"x", std::nullopt},
        {"", std::nullopt},
        {"X", std::nullopt},
        {"abc", std::nullopt},
        {"1e3", std::nullopt},
        {" 12abc", std::nullopt},
        {"12abc", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
        {"-5", std::nullopt},
        {"-1", std::nullopt},
        {"16777216", std::nullopt},
        {"2147483648", std::nullopt},
        {"4294967551", std::nullopt},  // 2^32 + 255
        {"99999999999999999999", std::nullopt},
    };
    std::string text = "[ColorPalette]\r\n";
    for (std::size_t slot = 0; slot < std::size(cases); ++slot)
        text += "Palette" + std::to_string(slot) + "=" + std::string(cases[slot].first) + "\r\n";
    dir().write("ColorPalette_Values.ini", text);
    form.Form_Load();
    fill_all(form);
    choose(form, "Values");

    for (std::size_t slot = 0; slot < std::size(cases); ++slot) {
        const auto& [value, color] = cases[slot];
        SCOPED_TRACE("\"" + std::string(value) + "\"");
        const forms::Label& swatch = form.Label_Palette(static_cast<int>(slot));
        // A value that is not a colour must leave a proper empty swatch, with both caption and
        // white set, over the colour fill_all gave it.
        EXPECT_EQ(swatch.Caption.get(), color ? "" : "x");
        EXPECT_EQ(swatch.BackColor, color.value_or(forms::kWhite));
    }
}

TEST_F(PaletteFilesTest, SaveKeepsOtherSectionsAndKeysAndReplacesThePaletteValues) {
    const std::string head = ini({"[Other]", "alpha=1", "; by hand", ""});
    // Has a Palette0 key of its own, which must survive: only the keys of the [ColorPalette]
    // section may be replaced.
    const std::string tail = ini({"[Tail]", "Palette0=kept"});
    dir().write(
        "ColorPalette_Keep.ini",
        head + ini({"[ColorPalette]", "Palette0=255", "Note=keep me", "Palette1=x"}) + tail);
    form.Form_Load();
    choose(form, "Keep");
    ASSERT_EQ(palette_of(form), palette_with({{0, 255}}));
    fill(form, {{0, 65280}, {1, kSlate}});

    // Choosing left the name in the field, so Save writes back to the same file.
    form.Label_Save.raise_click();

    const std::string text = dir().read("ColorPalette_Keep.ini");
    // Compares the text before and after the section byte for byte, so the comment, the blank line
    // and the order of the sections are covered.
    EXPECT_TRUE(text.starts_with(head)) << text;
    EXPECT_TRUE(text.ends_with(tail)) << text;
    EXPECT_NE(text.find("\r\nNote=keep me\r\n"), std::string::npos) << text;
    EXPECT_EQ(listed(form), std::vector<std::string>{"Keep"});

    // Saving emptied the palette, so the file has to be chosen again to see what was written.
    choose(form, "Keep");
    EXPECT_EQ(palette_of(form), palette_with({{0, 65280}, {1, kSlate}}));
}

TEST_F(PaletteFilesTest, SaveTrimsBlanksWritesTheFileListsItAndEmptiesThePalette) {
    // Blanks go from the ends only, so "two  words" keeps both inner spaces. The longest name has
    // 238 bytes: 13 for "ColorPalette_", 238 and 4 for ".ini" make 255.
    const std::pair<std::string, std::string> cases[] = {
        {"  Blue ", "Blue"},
        {"\xE3\x80\x80"
         "Blue \xE3\x80\x80",
         "Blue"},  // ideographic spaces
        {" two  words ", "two  words"},
        {std::string(238, 'a'), std::string(238, 'a')},  // the file name takes 255 bytes
    };
    const Filled palette = {{0, 255}, {1, forms::kWhite}, {2, kSlate}};
    for (const auto& [typed, trimmed] : cases) {
        SCOPED_TRACE("\"" + typed + "\"");
        FieldRecorder recorder;
        testing::FakePlatform local;
        Form_Zephalin f(local, Version{1, 0, 0});
        f.attach(&recorder, nullptr, 0, 15.0, 15.0, {});
        fill(f, palette);
        f.Combo_Pallette.user_typed(typed);

        f.Label_Save.raise_click();

        const std::string file = "ColorPalette_" + trimmed + ".ini";
        // The field shows the trimmed name, then empties with the refreshed list.
        const std::vector<std::string> shown =
            typed == trimmed ? std::vector<std::string>{""} : std::vector<std::string>{trimmed, ""};
        EXPECT_EQ(recorder.texts, shown);
        // Compares the whole directory, so a temporary file left over from the save would fail
        // here.
        EXPECT_EQ(entries_under(local.directory().path()), std::set<std::string>{file});
        EXPECT_EQ(lines_of(local.directory().read(file)), written_from_nothing(palette));
        EXPECT_EQ(f.Combo_Pallette.items(), std::vector<std::string>{trimmed});
        // The saved palette is listed but not selected, so a click on Delete right after a save
        // has nothing to remove.
        EXPECT_EQ(f.Combo_Pallette.ListIndex(), -1);
        EXPECT_EQ(f.Combo_Pallette.Text.get(), "");
        EXPECT_EQ(palette_of(f), palette_with({}));
        f.detach();
    }
}

// A refusal says so: the alert sounds, the name is selected for typing over, and the field's
// tip tells what a name cannot hold. An empty name is refused silently.
TEST_F(PaletteFilesTest, SaveRefusesBlankAndUnsafeNamesAndWritesNothing) {
    const std::string outside =
        fs::path(dir().path()).filename().string() + "-outside";  // beside the directory
    // The last two names are too long by one byte: 13 + 239 + 4 is 256. The accented one has 238
    // characters but 239 bytes, so it is bytes that count.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"   ", ""},
        {" \xE3\x80\x80 ", ""},
        {"../x", "../x"},
        {" a/b ", "a/b"},
        {"/../x", "/../x"},
        {"a/../../" + outside, "a/../../" + outside},
        {"back\\slash", "back\\slash"},
        {"c:d", "c:d"},
        {"a*b", "a*b"},
        {"q?", "q?"},
        {"t\"", "t\""},
        {"<", "<"},
        {">", ">"},
        {"|", "|"},
        {"tab\there", "tab\there"},
        {"\tBlue", "\tBlue"},  // a tab is not a blank
        {"line\nbreak", "line\nbreak"},
        {"del\x7F", "del\x7F"},
        {std::string(239, 'a'), std::string(239, 'a')},  // file name of 256 bytes
        {std::string(237, 'a') + "\xC3\xA9", std::string(237, 'a') + "\xC3\xA9"},  // 256 too
    };
    const Filled palette = {{0, 255}, {3, forms::kWhite}};
    for (const auto& [typed, trimmed] : cases) {
        SCOPED_TRACE("\"" + typed + "\"");
        testing::FakePlatform local;
        testing::TempDir& d = local.directory();
        // Folders that would let a name with a slash or ".." land somewhere writable.
        for (const char* folder : {"ColorPalette_", "ColorPalette_..", "ColorPalette_a"})
            fs::create_directory(d.file(folder));
        d.write("ColorPalette_Old.ini", ini({"[ColorPalette]", "Palette0=1"}));
        // Declared before the form, so it still exists when the form is destroyed.
        SelectionCounter selections;
        Form_Zephalin f(local, Version{1, 0, 0});
        f.attach(&selections, nullptr, 0, 15.0, 15.0, {});
        f.Form_Load();
        fill(f, palette);
        // Taken after the folders and the old file are made, so any difference later comes from
        // the click on Save.
        const std::set<std::string> before = entries_under(d.path());
        f.Combo_Pallette.user_typed(typed);
        // Drops what loading called, so the counts below belong to Save alone.
        local.forget_calls();

        f.Label_Save.raise_click();

        // Only blanks leave an empty name, which is refused without beep, selection or notice; for
        // any other refused name all three are expected.
        const bool says_so = !trimmed.empty();
        EXPECT_EQ(count_calls(local, "MessageBeep"), says_so ? 1 : 0);
        EXPECT_EQ(selections.selected, says_so ? 1 : 0);
        EXPECT_EQ(f.notice(), says_so ? kPaletteNameRule : "");
        EXPECT_EQ(f.notice_beside(), says_so ? &f.Combo_Pallette : nullptr);

        EXPECT_EQ(count_calls(local, "WritePrivateProfileStrings"), 0);
        EXPECT_EQ(entries_under(d.path()), before);
        // Had the name been used as it stands, ColorPalette_a/../../ would lead through the folder
        // made above and out into the parent directory, where this file would appear.
        EXPECT_FALSE(fs::exists(fs::path(d.path()).parent_path() / (outside + ".ini")));
        // The trimmed text stays in the field even though the name is refused, so the user can
        // correct it.
        EXPECT_EQ(f.Combo_Pallette.Text.get(), trimmed);
        EXPECT_EQ(f.Combo_Pallette.items(), std::vector<std::string>{"Old"});
        EXPECT_EQ(palette_of(f), palette_with(palette));
    }
}

// Where full paths end (Windows' 259 UTF-16 units), a name is refused when the palette's path,
// or that of the temporary file written beside it first, would be longer.
TEST_F(PaletteFilesTest, SaveRefusesANameWhosePathsWouldPassTheSystemsLimit) {
    const std::string smile = "\xF0\x9F\x98\x80";  // two UTF-16 units
    struct Case {
        std::string name;
        int room;  // units the limit leaves after the directory and its separator
        bool saved;
    };
    // For a file name of n units the cases need room for the larger of n and min(n, 64) + 16. "ab"
    // gives 19 and 35, so 35; 63 letters give 80 and 80; 100 letters give 117 and 80, so 117. One
    // unit less is refused.
    const Case cases[] = {
        // "ColorPalette_" + 63 + ".ini": 80 units, and so is its temporary file's name.
        {std::string(63, 'a'), 80, true},
        {std::string(63, 'a'), 79, false},
        // The temporary file's name keeps 64 units of a longer one.
        {std::string(100, 'a'), 117, true},
        {std::string(100, 'a'), 116, false},
        // A short name: the temporary file's name, 16 units longer, is the one that counts.
        {"ab", 35, true},
        {"ab", 34, false},
        {[] {
             std::string e;
             for (int i = 0; i < 100; ++i) e += "\xC3\xA9";
             return e;
         }(),
         117, true},  // 100 units in 200 bytes
        {[&] {
             std::string s;
             for (int i = 0; i < 50; ++i) s += smile;
             return s;
         }(),
         116, false},       // 100 units as well
        {"ab", -1, false},  // the directory alone is longer
    };
    const Filled palette = {{0, 255}};
    for (const auto& [name, room, saved] : cases) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes, room " + std::to_string(room));
        testing::FakePlatform local;
        Form_Zephalin f(local, Version{1, 0, 0});
        // The 1 is the separator between directory and file name. The sum is done in signed
        // numbers because a room of -1 must lower the limit to the bare directory's length.
        local.max_path = static_cast<std::size_t>(
            static_cast<std::ptrdiff_t>(local.program_directory().size()) + 1 + room);
        fill(f, palette);
        f.Combo_Pallette.user_typed(name);

        f.Label_Save.raise_click();

        const std::string file = "ColorPalette_" + name + ".ini";
        EXPECT_EQ(entries_under(local.directory().path()),
                  saved ? std::set<std::string>{file} : std::set<std::string>{});
        EXPECT_EQ(count_calls(local, "MessageBeep"), saved ? 0 : 1);
        EXPECT_EQ(f.notice(), saved ? "" : kPaletteNameRule);
        // A successful save empties the palette, a refused one keeps it, so this also tells the
        // two outcomes apart.
        EXPECT_EQ(palette_of(f), palette_with(saved ? Filled{} : palette));
    }
}

TEST_F(PaletteFilesTest, SaveWhoseWritesFailKeepsThePaletteAndTheList) {
    dir().write("ColorPalette_Old.ini", ini({"[ColorPalette]", "Palette0=1"}));
    form.Form_Load();
    const Filled palette = {{0, 255}, {1, kSlate}};
    fill(form, palette);
    form.Combo_Pallette.user_typed("New");
    // Set after Form_Load and before the click, so the save is what meets the failure. The name
    // itself is a valid one.
    fake.fail_writes = true;
    SelectionCounter selections;
    form.attach(&selections, nullptr, 0, 15.0, 15.0, {});

    form.Label_Save.raise_click();

    EXPECT_EQ(count_calls(fake, "MessageBeep"), 1);
    EXPECT_EQ(selections.selected, 1);
    EXPECT_EQ(form.notice(), kSaveFailed) << "the name was not at fault";

    // One attempt and no retry; the palette, the list and the typed name then stay, so the user
    // can try again.
    EXPECT_EQ(count_calls(fake, "WritePrivateProfileStrings"), 1);
    EXPECT_EQ(palette_of(form), palette_with(palette));
    EXPECT_EQ(form.Combo_Pallette.items(), std::vector<std::string>{"Old"});
    EXPECT_EQ(form.Combo_Pallette.Text.get(), "New");
    EXPECT_FALSE(dir().exists("ColorPalette_New.ini"));
    // The observer is local to this test while the form belongs to the fixture and lives longer,
    // so it must be let go here.
    form.detach();
}

TEST_F(PaletteFilesTest, SaveUnderANameDifferingOnlyInCaseWritesIntoTheExistingFile) {
    dir().write("ColorPalette_blue.ini", ini({"[ColorPalette]", "Palette0=1", "Palette1=2"}));
    form.Form_Load();
    fill(form, {{0, 255}});
    form.Combo_Pallette.user_typed("Blue");

    form.Label_Save.raise_click();

    // The spelling on disk is kept and no second file appears beside it, so the list shows "blue"
    // although "Blue" was typed.
    EXPECT_EQ(entries_under(dir().path()), std::set<std::string>{"ColorPalette_blue.ini"});
    EXPECT_EQ(form.Combo_Pallette.items(), std::vector<std::string>{"blue"});
    choose(form, "blue");
    // The old file had a 2 in slot 1. That slot is empty now, so saving must have replaced the
    // value and not just added the filled slots.
    EXPECT_EQ(palette_of(form), palette_with({{0, 255}}));
}

TEST_F(PaletteFilesTest, ListHoldsOrdinaryFilesMatchingThePatternInAnyCase) {
    dir().write("colorpalette_A.INI", ini({"[ColorPalette]", "Palette0=65280"}));
    dir().write("ColorPalette_B.ini", ini({"[ColorPalette]"}));
    dir().write("ColorPalette_.ini", ini({"[ColorPalette]", "Palette0=255"}));
    dir().write("ColorPalette.ini", ini({"[ColorPalette]"}));
    dir().write("ColorPalette_C.txt", "");
    dir().write("MyColorPalette_D.ini", "");
    fs::create_directory(dir().file("ColorPalette_Folder.ini"));
    form.Form_Load();

    // The name is what stands between the prefix and the extension, so ColorPalette_.ini gives an
    // empty one. The working file lacks the underscore, and a folder is left out even when its
    // name fits.
    EXPECT_EQ(listed(form), (std::vector<std::string>{"", "A", "B"}));
    EXPECT_EQ(form.Combo_Pallette.ListIndex(), -1);
    EXPECT_EQ(form.Combo_Pallette.Text.get(), "");

    // Choosing "A" has to reach colorpalette_A.INI, whose prefix and extension are in another
    // case, and the empty name has to load like any other.
    const std::pair<std::string_view, Filled> loads[] = {{"", {{0, 255}}}, {"A", {{0, 65280}}}};
    for (const auto& [name, palette] : loads) {
        SCOPED_TRACE("\"" + std::string(name) + "\"");
        fill_all(form);
        choose(form, name);
        EXPECT_EQ(palette_of(form), palette_with(palette));
        EXPECT_EQ(form.Combo_Pallette.Text.get(), name);
    }
}

TEST_F(PaletteFilesTest, DeleteWithNothingSelectedDoesNothing) {
    dir().write("ColorPalette_A.ini", ini({"[ColorPalette]"}));
    form.Form_Load();
    fill(form, {{0, 255}});
    // The text equals a listed name, but typing does not select the entry, and Delete goes by the
    // selection.
    form.Combo_Pallette.user_typed("A");
    fake.forget_calls();

    form.Label_Delete.raise_click();

    EXPECT_EQ(count_calls(fake, "delete_file"), 0);
    EXPECT_TRUE(dir().exists("ColorPalette_A.ini"));
    EXPECT_EQ(palette_of(form), palette_with({{0, 255}}));
    EXPECT_EQ(form.Combo_Pallette.items(), std::vector<std::string>{"A"});
}

TEST_F(PaletteFilesTest, DeleteRemovesExactlyTheChosenFileRefreshesAndEmptiesThePalette) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"ColorPalette_A.ini", "A"},
        {"colorpalette_A.INI", "A"},
#ifndef _WIN32
        // Only POSIX file names may hold a "*"; taken literally, "ab" stays.
        {"ColorPalette_a*.ini", "a*"},
#endif
    };
    // "ColorPalette_ab.ini" would fall to a* if the name were taken as a pattern, and the working
    // file must survive each deletion.
    const std::string_view bystanders[] = {"ColorPalette_ab.ini", "ColorPalette_B.ini",
                                           "ColorPalette.ini"};
    for (const auto& [file, name] : cases) {
        SCOPED_TRACE(file);
        testing::FakePlatform local;
        local.directory().write(file, ini({"[ColorPalette]", "Palette0=255"}));
        for (std::string_view other : bystanders)
            local.directory().write(other, ini({"[ColorPalette]", "Palette9=9"}));
        Form_Zephalin f(local, Version{1, 0, 0});
        f.Form_Load();
        choose(f, name);
        // Form_Load took slot 9 from the working file; the choice must have emptied it, as the
        // chosen file does not mention it.
        ASSERT_EQ(palette_of(f), palette_with({{0, 255}}));

        f.Label_Delete.raise_click();

        EXPECT_FALSE(local.directory().exists(file));
        for (std::string_view other : bystanders) EXPECT_TRUE(local.directory().exists(other));
        // The listing is sorted by bytes, so the capital "B" comes before "ab".
        EXPECT_EQ(listed(f), (std::vector<std::string>{"B", "ab"}));
        EXPECT_EQ(f.Combo_Pallette.ListIndex(), -1);
        EXPECT_EQ(f.Combo_Pallette.Text.get(), "");
        EXPECT_EQ(palette_of(f), palette_with({}));
    }
}

TEST_F(PaletteFilesTest, DeleteOfAFileAlreadyGoneStillRefreshesAndEmpties) {
    dir().write("ColorPalette_A.ini", ini({"[ColorPalette]", "Palette0=255"}));
    dir().write("ColorPalette_B.ini", ini({"[ColorPalette]"}));
    form.Form_Load();
    choose(form, "A");
    // The list still shows the entry, so Delete meets a missing file. That counts as deleted,
    // since the file is gone either way, and the list and palette are refreshed as usual.
    fs::remove(dir().file("ColorPalette_A.ini"));

    form.Label_Delete.raise_click();

    EXPECT_EQ(form.Combo_Pallette.items(), std::vector<std::string>{"B"});
    EXPECT_EQ(form.Combo_Pallette.Text.get(), "");
    EXPECT_EQ(palette_of(form), palette_with({}));
}

TEST_F(PaletteFilesTest, DeleteThatFailsKeepsTheListAndThePalette) {
    fake.fail_deletes = true;
    dir().write("ColorPalette_A.ini", ini({"[ColorPalette]", "Palette0=255"}));
    dir().write("ColorPalette_B.ini", ini({"[ColorPalette]"}));
    form.Form_Load();
    choose(form, "A");
    // A change not yet saved, which a failed deletion must leave in place along with the loaded
    // colour.
    fill(form, {{3, kSlate}});
    // A copy, so a refresh of the list cannot change what it is compared with. The index is
    // remembered too, because the order of the listing is the system's.
    const std::vector<std::string> items = form.Combo_Pallette.items();
    const int chosen = form.Combo_Pallette.ListIndex();

    form.Label_Delete.raise_click();

    EXPECT_EQ(count_calls(fake, "MessageBeep"), 1);
    EXPECT_EQ(form.notice(), kDeleteFailed);
    EXPECT_TRUE(dir().exists("ColorPalette_A.ini"));
    EXPECT_EQ(form.Combo_Pallette.items(), items);
    EXPECT_EQ(form.Combo_Pallette.ListIndex(), chosen);
    EXPECT_EQ(form.Combo_Pallette.Text.get(), "A");
    EXPECT_EQ(palette_of(form), palette_with({{0, 255}, {3, kSlate}}));
}

TEST_F(PaletteFilesTest, WorkingPaletteIsWrittenOnUnloadAndReadOnTheNextLoad) {
    dir().write("ColorPalette.ini", ini({"[ColorPalette]", "Palette0=1", "Palette1=x"}));
    form.Form_Load();
    ASSERT_EQ(palette_of(form), palette_with({{0, 1}}));
    const Filled palette = {{0, 255}, {7, forms::kWhite}, {31, 0}};
    fill(form, palette);

    form.Form_Unload();

    // The file had Palette0 and Palette1 already. They are rewritten where they stand and the rest
    // follow in order, so the result has the same lines as a file written from nothing.
    EXPECT_EQ(lines_of(dir().read("ColorPalette.ini")), written_from_nothing(palette));
    // Uses the same platform and so the same directory, standing in for the program's next start.
    Form_Zephalin next(fake, Version{1, 0, 0});
    next.Form_Load();
    EXPECT_EQ(palette_of(next), palette_with(palette));
    // The working file is read at the start but is not offered in the list.
    EXPECT_EQ(next.Combo_Pallette.items(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zephalin
