// Where the program's controls are, in pixels of its window's inner area, so that tests click
// and look by name. Laid out in twips, turned into pixels by the program's own rule at the
// resolution of the test's X server.
#pragma once

#include "src/forms/twips.h"
#include "tests/e2e/harness.h"

namespace zephalin::e2e {

struct Twips {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The dots per inch the places are taken at; a test's fixture sets its X server's.
inline int& layout_dpi() {
    static int dpi = 96;
    return dpi;
}

inline int px(int twips) {
    return forms::to_pixels(twips, forms::twips_per_pixel(layout_dpi()));
}
// Edges are rounded, not sizes.
inline Rect px(Twips place) {
    const int left = px(place.left);
    const int top = px(place.top);
    return {left, top, px(place.left + place.width) - left, px(place.top + place.height) - top};
}

namespace layout {

inline constexpr Twips Form_Zephalin{0, 0, 2730, 7890};  // the inner area
inline Size inner_size() {
    return px(Form_Zephalin).size();
}

// Places inside a frame are relative to the frame; these are the frames' places with every
// panel unfolded.
inline constexpr Twips Frame_Color{0, 240, 2715, 1515};
inline constexpr Twips Frame_Pallette{0, 2040, 2715, 2295};
inline constexpr Twips Frame_Image{0, 4620, 2715, 2955};

constexpr Twips in(Twips frame, Twips place) {
    return {frame.left + place.left, frame.top + place.top, place.width, place.height};
}

inline constexpr Twips Label_Color_Label{0, 0, 2715, 255};
inline constexpr Twips Label_Color_ONOFF{2580, 0, 135, 255};
inline constexpr Twips Label_Pallette_Label{0, 1800, 2715, 255};
inline constexpr Twips Label_Pallette_ONOFF{2580, 1800, 135, 255};
inline constexpr Twips Label_Image_Label{0, 4380, 2715, 255};
inline constexpr Twips Label_Image_ONOFF{2580, 4380, 135, 255};
inline constexpr Twips Label_Velnor{0, 7620, 2715, 255};

constexpr Twips Label_Color(int i) {
    return in(Frame_Color, {60, 60 + 300 * i, 2595, 255});
}
constexpr Twips Label_Copy(int i) {
    return in(Frame_Color, {2160, 60 + 300 * i, 495, 255});
}
inline constexpr Twips Check_Header = in(Frame_Color, {60, 1260, 1875, 195});

inline constexpr Twips Combo_Pallette = in(Frame_Pallette, {180, 60, 2355, 315});
inline constexpr Twips Label_Save = in(Frame_Pallette, {180, 420, 855, 255});
inline constexpr Twips Label_Delete = in(Frame_Pallette, {1680, 420, 855, 255});
constexpr Twips Label_Palette(int i) {
    return in(Frame_Pallette, {180 + 300 * (i % 8), 780 + 300 * (i / 8), 255, 255});
}
inline constexpr Twips Label_Hold = in(Frame_Pallette, {180, 1980, 555, 255});
inline constexpr Twips Label_DragMode = in(Frame_Pallette, {780, 1980, 1155, 255});
inline constexpr Twips Label_Clear = in(Frame_Pallette, {1980, 1980, 555, 255});

inline constexpr Twips Label2 = in(Frame_Image, {0, 0, 2715, 255});
constexpr Twips Option_Zoom(int i) {
    return in(Frame_Image, {180 + 840 * i, 30, 675, 195});
}
inline constexpr Twips Image_Capture = in(Frame_Image, {0, 240, 2715, 2715});
// The three capture buffers are squares of these sides, with a one-pixel border.
inline constexpr int Picture_Capture_Base_Width[] = {1358, 679, 339};

}  // namespace layout
}  // namespace zephalin::e2e
