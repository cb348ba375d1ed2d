/*
 * Turns a control's kind into what a screen reader is told by default, which Form::accessible
 * returns unless a form overrides it.
 */
#include "forms/accessible.h"

#include "forms/controls.h"
#include "forms/form.h"

namespace zephalin::forms {

Accessible accessible_by_kind(const Control& control) {
    switch (control.kind()) {
        case Kind::Label: {
            // An empty caption gives Role::None, so a blank label counts as decoration and nothing
            // is read for it.
            const std::string& caption = static_cast<const Label&>(control).Caption;
            return {caption.empty() ? Role::None : Role::StaticText, caption, {}, {}, false};
        }
        case Kind::CheckBox:
            return {Role::CheckBox, static_cast<const CheckBox&>(control).Caption, {}, {}, false};
        case Kind::OptionButton:
            return {Role::RadioButton,
                    static_cast<const OptionButton&>(control).Caption,
                    {},
                    {},
                    false};
        // A combo box has no caption, so its Name names it and the current text becomes the value.
        case Kind::ComboBox:
            return {Role::ComboBox,
                    control.Name,
                    static_cast<const ComboBox&>(control).Text,
                    {},
                    false};
        case Kind::Image:
            return {Role::Image, control.Name, {}, {}, false};
        case Kind::Form:
            return {Role::Window, static_cast<const Form&>(control).Caption, {}, {}, false};
        default:
            return {};
    }
}

}  // namespace zephalin::forms
