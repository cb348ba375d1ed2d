// Folding a panel hides its frame, shortens the window by the frame's height and slides up
// what lies below; unfolding reverses it. Every move is relative, so only which panels end
// folded decides the places.
#include "app/Form_Zephalin.h"

namespace zephalin {

void Form_Zephalin::fold(forms::Label& toggle, forms::Frame& frame,
                         std::initializer_list<forms::Control*> moved) {
    if (!folded(toggle)) {
        toggle.Caption = std::string("+");
        frame.Visible = false;
        Height = Height - frame.Height;
        for (forms::Control* control : moved) control->Top = control->Top - frame.Height;
    } else {
        toggle.Caption = std::string("-");
        frame.Visible = true;
        Height = Height + frame.Height;
        for (forms::Control* control : moved) control->Top = control->Top + frame.Height;
    }
}

void Form_Zephalin::Label_Color_ONOFF_Click() {
    fold(Label_Color_ONOFF, Frame_Color,
         {&Label_Pallette_Label, &Label_Pallette_ONOFF, &Frame_Pallette, &Label_Image_Label,
          &Label_Image_ONOFF, &Frame_Image, &Label_Velnor});
}

void Form_Zephalin::Label_Pallette_ONOFF_Click() {
    fold(Label_Pallette_ONOFF, Frame_Pallette,
         {&Label_Image_Label, &Label_Image_ONOFF, &Frame_Image, &Label_Velnor});
}

void Form_Zephalin::Label_Image_ONOFF_Click() {
    fold(Label_Image_ONOFF, Frame_Image, {&Label_Velnor});
}

}  // namespace zephalin
