/*
 * Runs the form's start, close and refusal notices, and ties the events of its controls to its
 * methods. The constructor lays the form out and then installs the handlers, so timers, clicks,
 * drops and keys all arrive through the lambdas set in wire_events. Loading brings in the working
 * palette and closing saves it, both with the platform services handed to the constructor, which
 * are kept by reference and must outlive the form.
 */
#include "app/Form_Zephalin.h"

#include "common/Module_Common.h"

namespace zephalin {

Form_Zephalin::Form_Zephalin(platform::Services& platform, Version version)
    : forms::Form("Form_Zephalin"), platform_(platform), version_(version) {
    lay_out();
    wire_events();
}

// Version{1, 0, 0} gives "Zephalin Ver.1.0.0".
std::string Form_Zephalin::version_caption(Version version) {
    return "Zephalin Ver." + std::to_string(version.major) + "." + std::to_string(version.minor) +
           "." + std::to_string(version.revision);
}

void Form_Zephalin::Form_Load() {
    Caption = version_caption(version_);
    Module_Common::Set_Top_Most(platform_, *this);
    Load_Palette(kWorkingPalette);
    Refresh_Palette_List();
}

void Form_Zephalin::Form_Unload() {
    settle_alt_press_at_close();
    Save_Working_Palette();
    Module_Common::Clear_Top_Most(platform_, *this);
}

void Form_Zephalin::Refuse(const forms::Control& beside, std::string_view why) {
    platform_.MessageBeep();
    show_notice(beside, std::string(why));
    // A second refusal gives its notice the whole time again.
    Timer_Notice.Enabled = false;
    Timer_Notice.Enabled = true;
}

// Switching the timer off makes the notice end once instead of on every interval.
void Form_Zephalin::Timer_Notice_Timer() {
    Timer_Notice.Enabled = false;
    clear_notice();
}

// Any key ends the notice early by the timer's own path. This also happens with no notice up, so
// clear_notice must cope with that.
void Form_Zephalin::Form_KeyDown() {
    Timer_Notice_Timer();
}

// Each handler captures this, so the form must stay at one address while events can arrive.
void Form_Zephalin::wire_events() {
    on_load = [this] { Form_Load(); };
    on_unload = [this] { Form_Unload(); };
    on_resolution = [this] { Fit_Zoom_Buffers(); };
    Timer_Main.on_timer = [this] { Timer_Main_Timer(); };
    Timer_Save.on_timer = [this] { Timer_Save_Timer(); };
    Timer_Notice.on_timer = [this] { Timer_Notice_Timer(); };
    on_key_down = [this] { Form_KeyDown(); };

    Label_Hold.on_click = [this] { Label_Hold_Click(); };
    for (auto& copy : Label_Copy) {
        // The index is captured by value, since the handler runs after this loop's locals are
        // gone.
        const auto index = static_cast<std::int16_t>(copy.Index);
        copy.on_click = [this, index] { Label_Copy_Click(index); };
    }
    Check_Header.on_click = [this] { Check_Header_Click(); };

    for (auto& swatch : Label_Palette) {
        const auto index = static_cast<std::int16_t>(swatch.Index);
        swatch.on_click = [this, index] { Label_Palette_Click(index); };
        swatch.on_drag_drop = [this, index](forms::Label& source) {
            Label_Palette_DragDrop(index, source);
        };
    }
    Label_Clear.on_click = [this] { Label_Clear_Click(); };
    Label_Clear.on_drag_drop = [this](forms::Label& source) { Label_Clear_DragDrop(source); };
    Label_DragMode.on_click = [this] { Label_DragMode_Click(); };
    Combo_Pallette.on_click = [this] { Combo_Pallette_Click(); };
    Label_Save.on_click = [this] { Label_Save_Click(); };
    // Enter in the combo saves exactly as a click on Label_Save does.
    Combo_Pallette.on_enter = [this] { Label_Save_Click(); };
    Label_Delete.on_click = [this] { Label_Delete_Click(); };

    for (auto& option : Option_Zoom) {
        const auto index = static_cast<std::int16_t>(option.Index);
        option.on_click = [this, index] { Option_Zoom_Click(index); };
    }

    Label_Color_ONOFF.on_click = [this] { Label_Color_ONOFF_Click(); };
    Label_Pallette_ONOFF.on_click = [this] { Label_Pallette_ONOFF_Click(); };
    Label_Image_ONOFF.on_click = [this] { Label_Image_ONOFF_Click(); };
}

}  // namespace zephalin
