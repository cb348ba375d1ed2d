// What a control is to assistive technology (a screen reader): its role, the words that name
// it, its value and a longer description. Both backends read the same words from here.
#pragma once

#include <cstdint>
#include <string>

namespace zephalin::forms {

class Control;

enum class Role : std::uint8_t {
    None,  // decoration: nothing to read
    Window,
    Button,
    CheckBox,
    RadioButton,
    ComboBox,
    Text,  // read only; its value is the text
    StaticText,
    Image,
    Group,
};

struct Accessible {
    Role role = Role::None;
    std::string name;
    std::string value;
    std::string description;
    bool pressed = false;  // a button that stays down until pressed again
};

// What a control of its kind says by itself: its caption, its text.
Accessible accessible_by_kind(const Control& control);

}  // namespace zephalin::forms
