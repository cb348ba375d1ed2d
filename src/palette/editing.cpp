// The 32 swatches: a swatch is empty exactly when its caption is "x"; a filled one shows its
// colour as its back colour.
#include "app/Form_Zephalin.h"

namespace zephalin {

namespace {

// The caption is what marks the swatch empty; white alone does not, since a filled swatch may be
// white too.
void empty_swatch(forms::Label& swatch) {
    swatch.BackColor = forms::kWhite;
    swatch.Caption = std::string(kEmptySlot);
}

}  // namespace

// Takes the first empty swatch in the array's order. With none left it returns false and slot is
// -1, which must not be used as an index.
bool Form_Zephalin::Find_Empty_Slot(std::int16_t& slot) {
    slot = -1;
    for (auto& swatch : Label_Palette) {
        if (swatch.Caption == kEmptySlot) {
            slot = static_cast<std::int16_t>(swatch.Index);
            break;
        }
    }
    return slot != -1;
}

bool Form_Zephalin::Is_New_Palette_Color(forms::Color color) {
    bool is_new = true;
    for (auto& swatch : Label_Palette) {
        // The caption is tested first, so the white of empty swatches does not keep white from
        // being added.
        if (swatch.Caption != kEmptySlot && swatch.BackColor == color) is_new = false;
    }
    return is_new;
}

void Form_Zephalin::Alt_Action() {
    std::int16_t slot = -1;
    if (!Find_Empty_Slot(slot)) return;
    // Before the first preparation there is no colour to add.
    const std::optional<forms::Color> color = tag_color();
    if (!color || !Is_New_Palette_Color(*color)) return;
    Show_Color();
    Label_Palette(slot).BackColor = *color;
    Label_Palette(slot).Caption = std::string();
    announce(Label_Palette(slot));
    Announce_Color();
    alt_press_.added[alt_press_.count++] = *color;
    mark_palette_changed();
}

// An Alt that becomes a chord (Alt+Tab, Alt+F4, Alt+Right) was meant for something else: what it
// added goes again. Once a press is let go without one, nothing it added is kept track of.
bool Form_Zephalin::follow_alt_press() {
    const platform::KeyPresses alt = platform_.key_presses(platform::VK_MENU);
    if (alt_press_.count > 0 && alt.chord == alt_press_.number) take_back_alt_colors();
    if (alt.latest != alt_press_.number || !alt.down) alt_press_ = AltPress{alt.latest};
    return alt.latest != 0 && alt.chord == alt.latest;
}

// A close that comes while the Alt that added colours is held came with it: the window manager
// took the F4 of Alt+F4, and the window never saw the chord.
void Form_Zephalin::settle_alt_press_at_close() {
    if (alt_press_.count == 0) return;
    const platform::KeyPresses alt = platform_.key_presses(platform::VK_MENU);
    if (alt.down && alt.latest == alt_press_.number)
        take_back_alt_colors();
    else
        follow_alt_press();
}

// Each colour is in the palette once, wherever a drag has moved it since.
void Form_Zephalin::take_back_alt_colors() {
    for (std::size_t i = 0; i < alt_press_.count; ++i) {
        for (auto& swatch : Label_Palette) {
            if (swatch.Caption != kEmptySlot && swatch.BackColor == alt_press_.added[i]) {
                empty_swatch(swatch);
                break;
            }
        }
    }
    alt_press_.count = 0;
    mark_palette_changed();
}

void Form_Zephalin::Label_Palette_Click(std::int16_t index) {
    forms::Label& swatch = Label_Palette(index);
    if (swatch.Caption == kEmptySlot) return;
    Set_Hold(kTrue);
    Prepare_Color(swatch.BackColor);
    Show_Color();
    Announce_Color();
}

void Form_Zephalin::Label_Clear_Click() {
    for (auto& swatch : Label_Palette) empty_swatch(swatch);
    // Starts the timer that writes the working palette; palettes saved under a name keep their
    // files.
    mark_palette_changed();
}

void Form_Zephalin::Label_DragMode_Click() {
    if (!drag_mode()) {
        Label_DragMode.BackColor = kDragModeOn;
        Set_Palette_DragMode(kTrue);
    } else {
        Label_DragMode.BackColor = forms::kWhite;
        Set_Palette_DragMode(kFalse);
    }
}

// Any value but kTrue means manual dragging.
void Form_Zephalin::Set_Palette_DragMode(std::int16_t on) {
    const int mode = on == kTrue ? forms::kDragAutomatic : forms::kDragManual;
    for (auto& swatch : Label_Palette) swatch.DragMode = mode;
    Label_Clear.DragMode = mode;
}

void Form_Zephalin::Label_Palette_DragDrop(std::int16_t index, forms::Label& source) {
    // Label_Clear can be dragged as well but is no swatch, so it must not be swapped into the
    // palette.
    if (&source == &Label_Clear) return;
    forms::Label& target = Label_Palette(index);
    // Colour and caption change places together, so a swatch dropped on an empty one moves there
    // and leaves its old place empty. The target's values are copied before they are overwritten.
    const forms::Color color = target.BackColor;
    const std::string caption = target.Caption;
    target.BackColor = source.BackColor.get();
    target.Caption = source.Caption.get();
    source.BackColor = color;
    source.Caption = caption;
    mark_palette_changed();
}

void Form_Zephalin::Label_Clear_DragDrop(forms::Label& source) {
    if (&source == &Label_Clear) return;
    empty_swatch(source);
    mark_palette_changed();
}

}  // namespace zephalin
