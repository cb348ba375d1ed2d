// The working palette on disk: written within a second of each change, and at the close.
#include <string>

#include "app/Form_Zephalin.h"

namespace zephalin {

bool Form_Zephalin::Save_Working_Palette() {
    Timer_Save.Enabled = false;
    const bool written = Save_Palette(kWorkingPalette) || save_in_moved_directory();
    mark_working_palette_written(written);
    // The timer's own pace: a full disk or a locked file may come right within a second.
    if (!written) Timer_Save.Enabled = true;
    return written;
}

// A directory that can no longer be written is left as a start would leave it.
bool Form_Zephalin::save_in_moved_directory() {
    const std::string left = platform_.program_directory();
    if (!platform_.move_data_directory()) return false;
    platform_.report(left + " can no longer be written; Zephalin keeps its files in " +
                     platform_.program_directory() + " from now on");
    return Save_Palette(kWorkingPalette);
}

// The header is the record of whether it has been said: a trouble that lasts is said once, and
// its end once. A write that fails at the close is the last chance, and is always said.
void Form_Zephalin::mark_working_palette_written(bool written) {
    std::string path = platform_.program_directory();
    path += platform_.path_separator();
    path += kWorkingPalette;
    if (!written && !ticking(Timer_Main)) {
        platform_.report("cannot write the swatches to " + path + "; their last changes are lost");
        return;
    }
    const bool said = Label_Pallette_Label.Caption == kUnsavedHeader;
    if (written != said) return;
    Label_Pallette_Label.Caption = std::string(written ? kPaletteHeader : kUnsavedHeader);
    platform_.report(written
                         ? "the swatches are written to " + path + " again"
                         : "cannot write the swatches to " + path + "; trying again each second");
}

void Form_Zephalin::Timer_Save_Timer() {
    Save_Working_Palette();
}

// Not restarted by a later change, so that a steady stream of changes is still written each second.
void Form_Zephalin::mark_palette_changed() {
    Timer_Save.Enabled = true;
}

}  // namespace zephalin
