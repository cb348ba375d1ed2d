// Every control at its place, with its initial values (twips, &H00BBGGRR).
#include "app/Form_Zephalin.h"

namespace zephalin {

namespace {

// Sets only place, text and colours; whatever else a label has keeps its default, so lay_out hides
// Label_Copy in a step of its own.
void set_label(forms::Label& label, std::int32_t left, std::int32_t top, std::int32_t width,
               std::int32_t height, std::string_view caption, forms::Color back,
               forms::Color fore) {
    label.move(left, top, width, height);
    label.Caption = std::string(caption);
    label.BackColor = back;
    label.ForeColor = fore;
}

}  // namespace

void Form_Zephalin::lay_out() {
    using forms::kBlack;
    using forms::kSystemWindowText;
    using forms::kWhite;

    Caption = std::string("Zephalin");
    BackColor = 0x00E0E0E0;
    // Faces whose Latin letters are half an em wide, as the layout's captions were measured in.
    FontNames = std::vector<std::string>{"ＭＳ ゴシック",        "MS Gothic", "IPAGothic",
                                         "IPAゴシック",          "VL Gothic", "TakaoGothic",
                                         "Noto Sans Mono CJK JP"};
    FontSize = 9.75;
    // The widest text of the notation rows, in a row as narrow as Hold makes it.
    FontFitCaption = std::string("rgb(100%,100%,100%)");
    FontFitWidth = 2115;
    Left = 360;
    Top = 645;
    Width = 2730;
    Height = 7890;  // inner height until a backend reports its frame

    set_label(Label_Color_Label, 0, 0, 2715, 255, "Color", 0x00C0C0FF, kBlack);
    set_label(Label_Color_ONOFF, 2580, 0, 135, 255, "-", 0x008080FF, kBlack);
    Frame_Color.move(0, 240, 2715, 1515);
    set_label(Label_Pallette_Label, 0, 1800, 2715, 255, kPaletteHeader, 0x00C0FFC0, kBlack);
    set_label(Label_Pallette_ONOFF, 2580, 1800, 135, 255, "-", 0x0080FF80, kBlack);
    Frame_Pallette.move(0, 2040, 2715, 2295);
    set_label(Label_Image_Label, 0, 4380, 2715, 255, "Zoom Image(Esc Key)", 0x00FFC0C0, kBlack);
    set_label(Label_Image_ONOFF, 2580, 4380, 135, 255, "-", 0x00FF8080, kBlack);
    Frame_Image.move(0, 4620, 2715, 2955);
    set_label(Label_Velnor, 0, 7620, 2715, 255, "- Created by Velnor -", kBlack, kWhite);
    Timer_Main.Interval = 100;
    Timer_Main.Enabled = true;
    Timer_Save.Interval = kSaveDelayMs;
    Timer_Save.Enabled = false;
    Timer_Notice.Interval = kNoticeMs;
    Timer_Notice.Enabled = false;

    // Colour panel.
    Shape_Color.move(0, 0, 2715, 1515);
    Shape_Color.BackColor = 0x00F0F0FF;
    for (auto& row : Label_Color)
        set_label(row, 60, 60 + 300 * row.Index, 2595, 255, "", kWhite, kSystemWindowText);
    for (auto& copy : Label_Copy) {
        set_label(copy, 2160, 60 + 300 * copy.Index, 495, 255, "Copy", kWhite, kBlack);
        copy.Visible = false;
    }
    Check_Header.move(60, 1260, 1875, 195);
    Check_Header.Caption = std::string("#,rgb");
    Check_Header.BackColor = 0x00F0F0FF;
    Check_Header.Value = 1;

    // Palette panel.
    Shape_Pallette.move(0, 0, 2715, 2295);
    Shape_Pallette.BackColor = 0x00F0FFF0;
    Line1.move(0, 720, 2700, 0);
    Combo_Pallette.move(180, 60, 2355, 315);
    set_label(Label_Save, 180, 420, 855, 255, "Save", kWhite, kBlack);
    set_label(Label_Delete, 1680, 420, 855, 255, "Delete", kWhite, kBlack);
    for (auto& swatch : Label_Palette) {
        const int i = swatch.Index;
        set_label(swatch, 180 + 300 * (i % 8), 780 + 300 * (i / 8), 255, 255, kEmptySlot, kWhite,
                  kSystemWindowText);
    }
    set_label(Label_Hold, 180, 1980, 555, 255, "Hold", kWhite, kBlack);
    set_label(Label_DragMode, 780, 1980, 1155, 255, "DragMode", kWhite, kBlack);
    set_label(Label_Clear, 1980, 1980, 555, 255, "Clear", kWhite, kBlack);

    // Zoom panel.
    set_label(Label2, 0, 0, 2715, 255, "", 0x00FFC0C0, kBlack);
    static constexpr std::string_view kZoomCaptions[] = {"×2", "×4", "×8"};
    for (auto& option : Option_Zoom) {
        option.move(180 + 840 * option.Index, 30, 675, 195);
        option.Caption = std::string(kZoomCaptions[option.Index]);
        option.BackColor = 0x00FFC0C0;
        option.ForeColor = kBlack;
    }
    Option_Zoom(0).Value = true;
    static constexpr std::int32_t kBufferSides[] = {1358, 679, 339};
    for (auto& buffer : Picture_Capture_Base) {
        const std::int32_t side = kBufferSides[buffer.Index];
        buffer.move(0, 240, side, side);
        buffer.Visible = false;
        buffer.BackColor = forms::kSystemWindow;
        buffer.ForeColor = kSystemWindowText;
    }
    Shape_Image.move(0, 240, 2715, 2715);
    Shape_Image.BackColor = 0x00FFF0F0;
    Image_Capture.move(0, 240, 2715, 2715);

    lay_out_tab_order();
}

// Every control that acts, in reading order. Typing goes to the palette's name: it leads and has
// the focus when the window opens, and the walk comes round to the controls above it last.
void Form_Zephalin::lay_out_tab_order() {
    std::vector<forms::Control*> order{&Combo_Pallette, &Label_Save, &Label_Delete};
    for (auto& swatch : Label_Palette) order.push_back(&swatch);
    order.insert(order.end(), {&Label_Hold, &Label_DragMode, &Label_Clear, &Label_Image_ONOFF});
    for (auto& option : Option_Zoom) order.push_back(&option);
    order.push_back(&Label_Color_ONOFF);
    for (auto& copy : Label_Copy) order.push_back(&copy);
    order.insert(order.end(), {&Check_Header, &Label_Pallette_ONOFF});
    TabOrder = std::move(order);
}

}  // namespace zephalin
