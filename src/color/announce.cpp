// What a screen reader is told, and when: the colour on show once the pointer has rested on it,
// never at every tick.
#include "app/Form_Zephalin.h"

namespace zephalin {

namespace {

// Half a second of ticks that read one colour, counting the tick that first showed it.
constexpr int kRestTicks = 6;

}  // namespace

void Form_Zephalin::Announce_Color() {
    if (!Label_Color(3).Caption.get().empty()) announce(Label_Color(3));
    announce(Label_Color(0));
}

// Only while the rows follow the pointer: a held display says its colour when it is held.
void Form_Zephalin::Note_Rest(forms::Color color) {
    if (held() || color < 0) {
        rest_ = {};
        return;
    }
    if (color != rest_.color) {
        rest_ = {color, 1};
        return;
    }
    if (rest_.ticks < kRestTicks && ++rest_.ticks == kRestTicks) Announce_Color();
}

}  // namespace zephalin
