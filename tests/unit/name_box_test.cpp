// The name box's rules as the model keeps them for every backend, and Enter in it as Save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/Form_Zephalin.h"
#include "tests/support/fake_platform.h"
#include "tests/support/swatches.h"

namespace zephalin {
namespace {

using namespace testing::swatches;
namespace fs = std::filesystem;

struct Box : forms::Form {
    Box() : Form("Form_Box") {
        combo.set_List({"Sea", "Sky"});
        combo.on_click = [this] { ++clicks; };
        combo.on_enter = [this] { ++enters; };
    }
    forms::ComboBox combo{*this, "Combo", this};
    int clicks = 0;
    int enters = 0;
};

TEST(NameBoxRulesTest, APickOfTheItemAlreadyChosenRaisesNothing) {
    Box box;
    box.combo.user_choose(1);
    box.combo.user_choose(1);
    EXPECT_EQ(box.clicks, 1);
    // Typed over, the same item is a choice again.
    box.combo.user_typed("Sk");
    box.combo.user_choose(1);
    EXPECT_EQ(box.clicks, 2);
    EXPECT_EQ(box.combo.ListIndex(), 1);
    EXPECT_EQ(box.combo.Text.get(), "Sky");
}

TEST(NameBoxRulesTest, TypingAListedNameChoosesNothingAndEnterAddsNothing) {
    Box box;
    box.combo.user_choose(0);
    box.combo.user_typed("Sky");
    EXPECT_EQ(box.combo.ListIndex(), -1);
    box.combo.user_enter();
    EXPECT_EQ(box.enters, 1);
    EXPECT_EQ(box.clicks, 1);
    EXPECT_EQ(box.combo.items(), (std::vector<std::string>{"Sea", "Sky"}));
    EXPECT_EQ(box.combo.ListIndex(), -1);
    EXPECT_EQ(box.combo.Text.get(), "Sky");
}

// Everything a Save can change: the files, the list, the field, its tip, the swatches, and
// what the user hears and sees selected.
struct Outcome {
    std::map<std::string, std::string> files;
    std::vector<std::string> list;
    int list_index = 0;
    std::string text;
    std::string tip;
    std::vector<Swatch> swatches;
    std::ptrdiff_t beeps = 0;
    int selections = 0;
    bool operator==(const Outcome&) const = default;
};

class SelectionCounter final : public forms::Observer {
  public:
    int selected = 0;
    void changed(forms::Control& control, forms::Prop prop) override {
        if (&control == combo && prop == forms::Prop::Selection) ++selected;
    }
    const forms::Control* combo = nullptr;
};

enum class Ask { ClickOnSave, EnterInTheNameBox };

Outcome save_by(Ask ask, const std::string& typed) {
    testing::FakePlatform fake;
    fake.directory().write("ColorPalette_Sea.ini", "[ColorPalette]\r\nPalette0=1\r\n");
    SelectionCounter selections;
    Form_Zephalin form(fake, Version{1, 0, 0});
    selections.combo = &form.Combo_Pallette;
    form.attach(&selections, nullptr, 0, 15.0, 15.0, {});
    form.Form_Load();
    fill(form, {{0, 255}, {7, forms::kWhite}});
    form.Combo_Pallette.user_typed(typed);
    fake.forget_calls();

    if (ask == Ask::ClickOnSave)
        form.Label_Save.raise_click();
    else
        form.Combo_Pallette.user_enter();

    Outcome outcome;
    for (const auto& entry : fs::directory_iterator(fake.directory().path())) {
        const std::string name = entry.path().filename().string();
        outcome.files[name] = fake.directory().read(name);
    }
    outcome.list = form.Combo_Pallette.items();
    outcome.list_index = form.Combo_Pallette.ListIndex();
    outcome.text = form.Combo_Pallette.Text;
    outcome.tip = form.notice();
    outcome.swatches = palette_of(form);
    outcome.beeps = std::ranges::count(fake.calls, "MessageBeep");
    outcome.selections = selections.selected;
    form.detach();
    return outcome;
}

TEST(NameBoxEnterTest, EnterDoesWhatAClickOnSaveDoes) {
    // A new name, one with blanks, a listed one, blanks only, and one that Save refuses.
    for (const std::string typed : {"Reef", "  Dune ", "Sea", "   ", "a/b"}) {
        SCOPED_TRACE("\"" + typed + "\"");
        const Outcome clicked = save_by(Ask::ClickOnSave, typed);
        EXPECT_TRUE(clicked == save_by(Ask::EnterInTheNameBox, typed));
        // The cases reach both ends of Save: a written file, and a refusal that beeps.
        const bool refused = typed == "a/b";
        EXPECT_EQ(clicked.beeps, refused ? 1 : 0);
        EXPECT_EQ(clicked.swatches == palette_with({}), !refused && typed != "   ");
    }
}

}  // namespace
}  // namespace zephalin
