// What every backend does with the user's input and with the lists the program gives, as one
// table of cases that each backend's test binary runs through a driver of its own: the same keys
// and clicks, the same model afterwards, and native controls that show the model.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "forms/form.h"

namespace zephalin::contract {

// A small window with one control of each kind that takes a click, and a shape that does not.
struct ContractForm : forms::Form {
    ContractForm();
    forms::ComboBox combo{*this, "Combo", this};
    forms::Label label{*this, "Label", this};
    forms::CheckBox check{*this, "Check", this};
    forms::ControlArray<forms::OptionButton> options{*this, "Option", this, 2};
    forms::Shape shape{*this, "Shape", this};
    // Every event the controls raised, in order: "Combo.Click", "Combo.Enter", "Label.Click" ...
    std::vector<std::string> events;
};

enum class Key { Enter, Down, Tab };

// The user's input, as the backend's own toolkit or system delivers it.
class Driver {
  public:
    virtual ~Driver() = default;
    // Keys typed into the control with the focus (the combo box's field after a fresh start).
    virtual void type(std::string_view text) = 0;
    virtual void press(Key key) = 0;
    // Opens the combo box's list with the mouse and clicks the item.
    virtual void pick(const forms::ComboBox& combo, int index) = 0;
    // A left click in the middle of the control, delivered to whatever lies there.
    virtual void click(const forms::Control& control) = 0;
    // Handles everything the input above has set going.
    virtual void settle() = 0;

    // What the native controls show.
    virtual std::vector<std::string> native_items(const forms::ComboBox& combo) = 0;
    virtual std::string native_text(const forms::ComboBox& combo) = 0;
    virtual bool native_ticked(const forms::Control& button) = 0;
};

enum class Target { Combo, Label, Check, SecondOption, Shape };

struct Step {
    // List: the program gives the combo box a new list, as a Save or a delete does.
    enum class Kind { Type, Press, Pick, Click, List } kind;
    std::string text;
    Key key = Key::Enter;
    int index = 0;
    Target target = Target::Combo;
    std::vector<std::string> list{};
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> events;  // raised, in order
    int list_index = -1;
    std::string text;
    bool checked = false;
    bool second_option = false;
};

inline void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<Case>& cases();
// For the instantiation's test names.
std::string case_name(const ::testing::TestParamInfo<Case>& param);

// Runs the case's steps on a fresh form that a backend shows, and checks the outcome.
void run(const Case& c, ContractForm& form, Driver& driver);

}  // namespace zephalin::contract
