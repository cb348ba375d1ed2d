// What a screen reader hears for each control: every control that acts is a named button, the
// rows are read-only texts.
#include <array>

#include "app/Form_Zephalin.h"

namespace zephalin {

namespace {

using forms::Accessible;
using forms::Role;

// Indexed by a row's Index in Label_Color, so the order here must stay that of the rows that
// Prepare_Color fills. A fifth row without a name here would make the at() in accessible() throw.
constexpr std::array<std::string_view, 4> kRowNames = {"Hexadecimal", "RGB", "RGB in percent",
                                                       "Colour name"};

// Writes red first although the colour value holds red in its lowest byte: 0x000080FF has red 255,
// green 128 and blue 0 and gives "#ff8000". Each byte is split into its high and low four bits, so
// 128 becomes 8 and 0.
std::string hex_of(forms::Color color) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex = "#";
    for (const int byte : {forms::red_of(color), forms::green_of(color), forms::blue_of(color)}) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

Accessible button(std::string name, bool pressed = false) {
    return {Role::Button, std::move(name), {}, {}, pressed};
}

Accessible named(Role role, std::string name, std::string value = {}) {
    return {role, std::move(name), std::move(value), {}, false};
}

// Names what a click will do, not the present state: a folded panel's toggle says "Unfold".
Accessible fold_toggle(const forms::Label& toggle, std::string_view panel) {
    return button((Form_Zephalin::folded(toggle) ? "Unfold the " : "Fold the ") +
                  std::string(panel) + " panel");
}

Accessible swatch(const forms::Label& label) {
    const std::string place = "Swatch " + std::to_string(label.Index + 1) + ", ";
    // The caption decides, not the colour, because an empty slot is laid out white and a stored
    // white would look the same. Places are spoken from 1, so Index 0 is "Swatch 1".
    if (label.Caption == kEmptySlot) return button(place + "empty");
    return button(place + hex_of(label.BackColor));
}

}  // namespace

// Elements of a control array share one Name and differ by Index, so arrays are matched by name
// and single controls by address. A control that matches no test, such as Check_Header, gets the
// wording for its kind.
forms::Accessible Form_Zephalin::accessible(const forms::Control& control) const {
    // The cast comes before the kind is known, so label may be read only in branches whose test
    // has proved the control a label.
    const auto& label = static_cast<const forms::Label&>(control);
    if (control.Name == "Label_Palette") return swatch(label);
    if (control.Name == "Label_Color")
        return named(Role::Text, std::string(kRowNames.at(static_cast<std::size_t>(control.Index))),
                     label.Caption);
    if (control.Name == "Label_Copy") {
        const std::string& row = Label_Color(control.Index).Caption;
        // A row can be empty, for instance when the colour has no name in the table; the button
        // then says a bare "Copy".
        return button(row.empty() ? "Copy" : "Copy " + row);
    }
    if (&control == &Label_Color_ONOFF) return fold_toggle(label, "colour");
    if (&control == &Label_Pallette_ONOFF) return fold_toggle(label, "palette");
    if (&control == &Label_Image_ONOFF) return fold_toggle(label, "zoom");
    if (&control == &Label_Save || &control == &Label_Delete || &control == &Label_Clear)
        return button(label.Caption);
    if (&control == &Label_Hold) return button("Hold", held());
    if (&control == &Label_DragMode) return button("Drag mode", drag_mode());
    if (&control == &Combo_Pallette)
        return named(Role::ComboBox, "Palette name", Combo_Pallette.Text);
    if (&control == &Image_Capture) return zoom_image();
    if (&control == &Frame_Color) return named(Role::Group, "Colour panel");
    if (&control == &Frame_Pallette) return named(Role::Group, "Palette panel");
    if (&control == &Frame_Image) return named(Role::Group, "Zoom panel");
    return forms::accessible_by_kind(control);
}

forms::Accessible Form_Zephalin::zoom_image() const {
    static constexpr std::string_view kTimes[] = {"2", "4", "8"};
    std::string description = "Empty until Esc is pressed";
    if (!Image_Capture.Picture.get().empty()) {
        description = "The screen around the pointer when Esc was last down";
        // Reads the option set at the moment of the call: Option_Zoom(1) adds ", magnified 4
        // times". kTimes must keep the order of the options.
        for (const auto& option : Option_Zoom)
            if (option.Value)
                description += ", magnified " + std::string(kTimes[option.Index]) + " times";
    }
    return {Role::Image, "Zoom image", {}, std::move(description), false};
}

}  // namespace zephalin
