// The sampling tick, the display of prepared texts, Hold, Copy and the notation switch.
#include <charconv>

#include "app/Form_Zephalin.h"
#include "platform/pointer_pixel.h"

namespace zephalin {

namespace {

constexpr std::int32_t kRowWidth = 2595;
// Rows start at 60, so the full width ends at 2655, the right edge of the Copy buttons. The held
// width ends at 2175, about where those buttons begin (2160).
constexpr std::int32_t kHeldRowWidth = 2115;
constexpr std::string_view kClipboardBusy =
    "Nothing was copied:\n"
    "another program holds the clipboard.";

// "#" (when wrapped) and the low 24 bits in capitals, blue first: it never equals a row-0 text
// that holds a letter, so such colours are prepared on every tick.
bool row0_shows_sample(const std::string& caption, forms::Color color, bool wrapped) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char key[7];
    std::size_t length = 0;
    if (wrapped) key[length++] = '#';
    const auto bits = static_cast<std::uint32_t>(color);
    for (int shift = 20; shift >= 0; shift -= 4) key[length++] = kDigits[(bits >> shift) & 0xF];
    return caption == std::string_view(key, length);
}

}  // namespace

std::optional<forms::Color> Form_Zephalin::tag_color() const {
    const std::string& tag = Tag;
    forms::Color color = 0;
    const auto [end, error] = std::from_chars(tag.data(), tag.data() + tag.size(), color);
    // The whole tag must be a number: an empty tag fails to parse, and trailing characters count
    // as failure too.
    if (error != std::errc{} || end != tag.data() + tag.size()) return std::nullopt;
    return color;
}

void Form_Zephalin::Timer_Main_Timer() {
    const forms::Color color = platform::pixel_under_pointer(platform_);

    // A negative colour means no sample, so the rows and tags stay as they are. Under Hold the
    // tags still follow the pointer while the rows keep the held colour.
    if (!row0_shows_sample(Label_Color(0).Caption, color, Check_Header.Value != 0) && color >= 0) {
        Prepare_Color(color);
        if (!held()) Show_Color();
    }
    Note_Rest(color);
    Check_Hot_Keys();
}

void Form_Zephalin::Show_Color() {
    // Without a readable tag the rows turn black, with white text from Contrast_Color.
    const forms::Color color = tag_color().value_or(0);
    for (auto& row : Label_Color) row.Caption = row.Tag;
    for (auto& row : Label_Color) row.BackColor = color;
    for (auto& row : Label_Color) row.ForeColor = Contrast_Color(color);
}

void Form_Zephalin::Clear_Color() {
    Tag = std::string();
    for (auto& row : Label_Color) row.Tag = std::string();
    // Under Hold just the tags are emptied; the captions and colours on show stay.
    if (held()) return;
    for (auto& row : Label_Color) {
        row.Caption = std::string();
        row.BackColor = forms::kWhite;
        row.ForeColor = forms::kSystemWindowText;
    }
}

void Form_Zephalin::Check_Hot_Keys() {
    // A negative state means the key is down. Alt is tested first and returns, so Esc does nothing
    // while Alt is held.
    if (platform_.GetKeyState(platform::VK_MENU) < 0) {
        if (!follow_alt_press()) Alt_Action();
        platform_.Sleep(100);
        return;
    }
    // Alt is up, but its press still has added colours on record, so the press is followed once
    // more before Esc is looked at.
    if (alt_press_.count > 0) follow_alt_press();
    if (platform_.GetKeyState(platform::VK_ESCAPE) < 0) {
        Capture_Zoom();
        platform_.Sleep(100);
    }
}

void Form_Zephalin::Set_Hold(std::int16_t on) {
    // Any value but kTrue (-1) switches Hold off, even 1. The label's colour is itself the state
    // that held() reads.
    const bool hold = on == kTrue;
    Label_Hold.BackColor = hold ? kHoldOn : kHoldOff;
    for (auto& copy : Label_Copy) copy.Visible = hold;
    for (auto& row : Label_Color) row.Width = hold ? kHeldRowWidth : kRowWidth;
}

void Form_Zephalin::Label_Hold_Click() {
    const bool hold = !held();
    Set_Hold(hold ? kTrue : kFalse);
    // Spoken here because Note_Rest stays silent while Hold is on.
    if (hold) Announce_Color();
}

void Form_Zephalin::Label_Copy_Click(std::int16_t index) {
    clipboard().Clear();
    if (clipboard().SetText(Label_Color(index).Caption.get()))
        announce(Label_Color(index));
    else
        Refuse(Label_Copy(index), kClipboardBusy);
}

void Form_Zephalin::Check_Header_Click() {
    // Starts from the colour on show, not from the tags, which may have moved on with the pointer
    // during Hold. A held colour thus stays and just changes its notation.
    Prepare_Color(Label_Color(0).BackColor);
    Show_Color();
}

}  // namespace zephalin
