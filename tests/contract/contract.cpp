/*
 * Builds the form the contract is tried on, holds the table of cases and runs one case against a
 * shown form. Small builders turn input into Steps; perform() hands a step to the backend's
 * driver, or to the model when the program itself gives a new list. run() plays the steps in
 * order, then compares the event log, the model and the native controls with the case.
 * Expectations count from the state the constructor leaves, so a case needs a fresh form.
 */
#include "tests/contract/contract.h"

namespace zephalin::contract {

namespace {

// The list a form starts with, and the one run() expects until a List step replaces it. Picks
// count from 0: pick(1) is Sky here.
const std::vector<std::string> kItems = {"Sea", "Sky", "Sun"};

// Step is filled by position (kind, text, key, index, target, list), so a builder writes the
// defaults of any fields before its own. perform() reads just the field that belongs to the kind.
Step type(std::string text) {
    return {Step::Kind::Type, std::move(text)};
}
Step press(Key key) {
    return {Step::Kind::Press, {}, key};
}
Step pick(int index) {
    return {Step::Kind::Pick, {}, Key::Enter, index};
}
Step click(Target target) {
    return {Step::Kind::Click, {}, Key::Enter, 0, target};
}
Step relist(std::vector<std::string> items) {
    return {Step::Kind::List, {}, Key::Enter, 0, Target::Combo, std::move(items)};
}

const forms::Control& control_of(const ContractForm& form, Target target) {
    switch (target) {
        case Target::Combo:
            return form.combo;
        case Target::Label:
            return form.label;
        case Target::Check:
            return form.check;
        case Target::SecondOption:
            return form.options(1);
        case Target::Shape:
            return form.shape;
    }
    return form.combo;
}

void perform(const Step& step, ContractForm& form, Driver& driver) {
    switch (step.kind) {
        case Step::Kind::Type:
            driver.type(step.text);
            break;
        case Step::Kind::Press:
            driver.press(step.key);
            break;
        case Step::Kind::Pick:
            driver.pick(form.combo, step.index);
            break;
        case Step::Kind::Click:
            driver.click(control_of(form, step.target));
            break;
        case Step::Kind::List:
            // Goes to the model and not through the driver; the settling below comes before the
            // native list is compared with it.
            form.combo.set_List(step.list);
            break;
    }
    driver.settle();
}

}  // namespace

ContractForm::ContractForm() : Form("Form_Contract") {
    Caption = "Contract";
    Width = 3000;
    Height = 3600;
    combo.move(150, 150, 2400, 315);
    label.move(150, 750, 900, 255);
    label.Caption = "Label";
    shape.move(1500, 750, 900, 255);
    check.move(150, 1200, 1500, 255);
    check.Caption = "Check";
    options(0).move(150, 1650, 1200, 255);
    options(0).Caption = "One";
    options(0).Value = true;
    options(1).move(1500, 1650, 1200, 255);
    options(1).Caption = "Two";
    // The combo box comes first so that it has the focus on opening: typed text and pressed keys
    // go to whatever has it.
    TabOrder = std::vector<forms::Control*>{&combo, &check, &options(0)};
    combo.set_List(kItems);
    // The handlers are set after the first list and the first option, so nothing that set-up
    // raises can land in the log.
    combo.on_click = [this] { events.emplace_back("Combo.Click"); };
    combo.on_enter = [this] { events.emplace_back("Combo.Enter"); };
    label.on_click = [this] { events.emplace_back("Label.Click"); };
    check.on_click = [this] { events.emplace_back("Check.Click"); };
    for (auto& option : options)
        option.on_click = [this, &option] {
            events.push_back("Option(" + std::to_string(option.Index) + ").Click");
        };
}

// A row that leaves out the last two fields expects the check box and the second option off.
// Events add up over all steps: in ANewListUndoesThePick the one Combo.Click is that of pick(2),
// and the new list adds none while it clears index and text.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"TypeAndEnter", {type("Reef"), press(Key::Enter)}, {"Combo.Enter"}, -1, "Reef"},
        // A listed name typed is not a pick, not even on Enter or when the field loses the focus.
        {"TypeAListedNameAndEnter", {type("Sky"), press(Key::Enter)}, {"Combo.Enter"}, -1, "Sky"},
        {"TypeAListedNameAndTab", {type("Sky"), press(Key::Tab)}, {}, -1, "Sky"},
        {"PickByMouse", {pick(1)}, {"Combo.Click"}, 1, "Sky"},
        {"RePickByMouse", {pick(1), pick(1)}, {"Combo.Click"}, 1, "Sky"},
        {"TypeOverThenPickTheSameItem",
         {pick(1), type("x"), pick(1)},
         {"Combo.Click", "Combo.Click"},
         1,
         "Sky"},
        {"Down", {press(Key::Down)}, {"Combo.Click"}, 0, "Sea"},
        {"DownTwice",
         {press(Key::Down), press(Key::Down)},
         {"Combo.Click", "Combo.Click"},
         1,
         "Sky"},
        {"DownPastTheLastItem", {pick(2), press(Key::Down)}, {"Combo.Click"}, 2, "Sun"},
        {"ClickOnALabel", {click(Target::Label)}, {"Label.Click"}, -1, ""},
        {"ClickOnACheckBox", {click(Target::Check)}, {"Check.Click"}, -1, "", true},
        {"ClickOnAnOptionButton",
         {click(Target::SecondOption)},
         {"Option(1).Click"},
         -1,
         "",
         false,
         true},
        {"ClickOnAShape", {click(Target::Shape)}, {}, -1, ""},
        // A new list shows as the model has it, in its order, and a pick is of the item shown.
        {"PickAnItemAddedInsideTheList",
         {relist({"Sea", "Shore", "Sky", "Sun"}), pick(1)},
         {"Combo.Click"},
         1,
         "Shore"},
        {"PickAfterAnItemLeftTheList",
         {relist({"Sea", "Sun"}), pick(1)},
         {"Combo.Click"},
         1,
         "Sun"},
        {"ANewListUndoesThePick",
         {pick(2), relist({"Sea", "Shore", "Sky", "Sun"})},
         {"Combo.Click"},
         -1,
         ""},
    };
    return table;
}

std::string case_name(const ::testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

void run(const Case& c, ContractForm& form, Driver& driver) {
    driver.settle();
    std::vector<std::string> listed = kItems;
    for (const Step& step : c.steps) {
        perform(step, form, driver);
        if (step.kind == Step::Kind::List) listed = step.list;
    }
    // The whole log is compared, so an event too many fails just as a missing one does.
    EXPECT_EQ(form.events, c.events);
    EXPECT_EQ(form.combo.ListIndex(), c.list_index);
    EXPECT_EQ(form.combo.Text.get(), c.text);
    EXPECT_EQ(form.combo.items(), listed) << "the list never changes from the user's input";
    EXPECT_EQ(form.check.Value.get(), c.checked ? 1 : 0);
    EXPECT_EQ(form.options(1).Value.get(), c.second_option);
    // The two options exclude each other: exactly one is on, and at the start it is the first.
    EXPECT_NE(form.options(0).Value.get(), c.second_option);
    // The native controls show the model.
    EXPECT_EQ(driver.native_items(form.combo), listed);
    EXPECT_EQ(driver.native_text(form.combo), c.text);
    EXPECT_EQ(driver.native_ticked(form.check), c.checked);
    EXPECT_EQ(driver.native_ticked(form.options(1)), c.second_option);
    EXPECT_EQ(driver.native_ticked(form.options(0)), !c.second_option);
}

}  // namespace zephalin::contract
