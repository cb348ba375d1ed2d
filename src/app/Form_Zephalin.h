// The program's one window. Its state lives in its controls' properties and in the profile
// files; the member functions are defined in the folders of their subsystems.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "forms/form.h"
#include "platform/file_names.h"
#include "platform/services.h"

namespace zephalin {

struct Version {
    int major = 0;
    int minor = 0;
    int revision = 0;
};

// The program's booleans, as the procedures pass them.
inline constexpr std::int16_t kTrue = -1;
inline constexpr std::int16_t kFalse = 0;

inline constexpr forms::Color kHoldOn = 33023;  // orange
inline constexpr forms::Color kHoldOff = forms::kWhite;
inline constexpr forms::Color kDragModeOn = 255;  // red
inline constexpr std::string_view kEmptySlot = "x";

class Form_Zephalin : public forms::Form {
  public:
    Form_Zephalin(platform::Services& platform, Version version);

    // Colour panel: header and toggle above it.
    forms::Label Label_Color_Label{*this, "Label_Color_Label", this};
    forms::Label Label_Color_ONOFF{*this, "Label_Color_ONOFF", this};
    forms::Frame Frame_Color{*this, "Frame_Color", this};
    forms::Shape Shape_Color{*this, "Shape_Color", &Frame_Color};
    forms::ControlArray<forms::Label> Label_Color{*this, "Label_Color", &Frame_Color, 4};
    forms::ControlArray<forms::Label> Label_Copy{*this, "Label_Copy", &Frame_Color, 4};
    forms::CheckBox Check_Header{*this, "Check_Header", &Frame_Color};

    // Palette panel.
    forms::Label Label_Pallette_Label{*this, "Label_Pallette_Label", this};
    forms::Label Label_Pallette_ONOFF{*this, "Label_Pallette_ONOFF", this};
    forms::Frame Frame_Pallette{*this, "Frame_Pallette", this};
    forms::Shape Shape_Pallette{*this, "Shape_Pallette", &Frame_Pallette};
    forms::Line Line1{*this, "Line1", &Frame_Pallette};
    forms::ComboBox Combo_Pallette{*this, "Combo_Pallette", &Frame_Pallette};
    forms::Label Label_Save{*this, "Label_Save", &Frame_Pallette};
    forms::Label Label_Delete{*this, "Label_Delete", &Frame_Pallette};
    forms::ControlArray<forms::Label> Label_Palette{*this, "Label_Palette", &Frame_Pallette, 32};
    forms::Label Label_Hold{*this, "Label_Hold", &Frame_Pallette};
    forms::Label Label_DragMode{*this, "Label_DragMode", &Frame_Pallette};
    forms::Label Label_Clear{*this, "Label_Clear", &Frame_Pallette};

    // Zoom panel.
    forms::Label Label_Image_Label{*this, "Label_Image_Label", this};
    forms::Label Label_Image_ONOFF{*this, "Label_Image_ONOFF", this};
    forms::Frame Frame_Image{*this, "Frame_Image", this};
    forms::Label Label2{*this, "Label2", &Frame_Image};
    forms::ControlArray<forms::OptionButton> Option_Zoom{*this, "Option_Zoom", &Frame_Image, 3};
    forms::ControlArray<forms::PictureBox> Picture_Capture_Base{*this, "Picture_Capture_Base",
                                                                &Frame_Image, 3};
    forms::Shape Shape_Image{*this, "Shape_Image", &Frame_Image};
    forms::Image Image_Capture{*this, "Image_Capture", &Frame_Image};

    forms::Label Label_Velnor{*this, "Label_Velnor", this};
    forms::Timer Timer_Main{*this, "Timer_Main", this};
    // Runs from a change of the swatches until the working palette is written: what a kill or a
    // power cut takes away is at most that last second.
    forms::Timer Timer_Save{*this, "Timer_Save", this};
    // Runs while a refusal's notice shows, which goes at its tick or at the next key.
    forms::Timer Timer_Notice{*this, "Timer_Notice", this};
    static constexpr std::int32_t kNoticeMs = 5000;
    // Within a second of a change: the timer's wait, the pause of a tick that acts on a hot key
    // (the timer cannot fire during it), and the rest for the write itself and the timer's slack.
    static constexpr std::int32_t kSaveWithinMs = 1000;
    static constexpr std::int32_t kSaveDelayMs = kSaveWithinMs - 100 - 100;

    // Colour notation and the sampling tick.
    void Prepare_Color(forms::Color color);
    static forms::Color Contrast_Color(forms::Color color);
    void Show_Color();
    // The rows empty and white as at start, and nothing prepared, unless Hold keeps a colour:
    // for a screen that can show nothing where the pointer is.
    void Clear_Color();
    void Check_Hot_Keys();
    void Set_Hold(std::int16_t on);
    // Tells a screen reader the colour on show: its name where the table has one, then its hex.
    void Announce_Color();
    // A tick read this colour (-1: none); said once the pointer has rested on it.
    void Note_Rest(forms::Color color);

    // Palette.
    bool Find_Empty_Slot(std::int16_t& slot);
    bool Is_New_Palette_Color(forms::Color color);
    void Set_Palette_DragMode(std::int16_t on);
    void Alt_Action();
    void Load_Palette(std::string_view file);
    bool Save_Palette(std::string_view file);
    void Refresh_Palette_List();
    bool Delete_Palette_File(std::string_view file);
    void Refuse_Save(std::string_view why);
    // Says why at once beside the control that was refused, with the system's alert.
    void Refuse(const forms::Control& beside, std::string_view why);
    // The swatches in the window, kept between runs.
    static constexpr std::string_view kWorkingPalette = platform::kWorkingPaletteFile;
    // Writes the working palette now, as a close would, and keeps the window open. Until a write
    // succeeds, the palette's header says so and the write is tried again each second.
    bool Save_Working_Palette();
    static constexpr std::string_view kPaletteHeader = "Color Palette(Alt Key)";
    static constexpr std::string_view kUnsavedHeader = "Color Palette(NOT SAVED)";

    // Zoom.
    void Capture_Zoom();
    // To the image's side at the window's resolution, whenever that is told.
    void Fit_Zoom_Buffers();

    // Events.
    void Form_Load();
    void Form_Unload();
    void Timer_Main_Timer();
    void Timer_Save_Timer();
    void Timer_Notice_Timer();
    void Form_KeyDown();
    void Label_Hold_Click();
    void Label_Copy_Click(std::int16_t index);
    void Check_Header_Click();
    void Label_Palette_Click(std::int16_t index);
    void Label_Palette_DragDrop(std::int16_t index, forms::Label& source);
    void Label_Clear_Click();
    void Label_Clear_DragDrop(forms::Label& source);
    void Label_DragMode_Click();
    void Combo_Pallette_Click();
    void Label_Save_Click();
    void Label_Delete_Click();
    void Option_Zoom_Click(std::int16_t index);
    void Label_Color_ONOFF_Click();
    void Label_Pallette_ONOFF_Click();
    void Label_Image_ONOFF_Click();

    // The states that the controls' properties keep.
    bool held() const { return Label_Hold.BackColor != kHoldOff; }
    bool drag_mode() const { return Label_DragMode.BackColor != forms::kWhite; }
    static bool folded(const forms::Label& toggle) { return toggle.Caption != "-"; }

    // The words a screen reader says for each control.
    forms::Accessible accessible(const forms::Control& control) const override;

    platform::Services& platform() noexcept { return platform_; }
    static std::string version_caption(Version version);

  private:
    // The colour last prepared, from the window's tag; nothing before the first preparation.
    std::optional<forms::Color> tag_color() const;
    // The name under which a file of the program directory exists, letter case aside.
    std::string existing_spelling(std::string_view file);
    void mark_palette_changed();
    bool save_in_moved_directory();
    void mark_working_palette_written(bool written);
    // True while the latest Alt press is a chord.
    bool follow_alt_press();
    void settle_alt_press_at_close();
    void take_back_alt_colors();
    void lay_out();
    void lay_out_tab_order();
    forms::Accessible zoom_image() const;
    void wire_events();
    void fold(forms::Label& toggle, forms::Frame& frame,
              std::initializer_list<forms::Control*> moved);

    // What the tags were last prepared from.
    struct Preparation {
        forms::Color color = 0;
        bool wrapped = false;
        std::uint64_t name_table = 0;
        bool operator==(const Preparation&) const = default;
    };

    // The colours that an Alt press still held added, to be taken back should it become a chord.
    struct AltPress {
        std::uint32_t number = 0;
        std::array<forms::Color, 32> added{};
        std::size_t count = 0;
    };

    platform::Services& platform_;
    Version version_;
    std::optional<Preparation> prepared_;
    AltPress alt_press_;
    // The colour the rows have shown since how many ticks, while they follow the pointer.
    struct Rest {
        forms::Color color = -1;
        int ticks = 0;
    };
    Rest rest_;
};

}  // namespace zephalin
