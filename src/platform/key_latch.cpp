#include "platform/key_latch.h"

namespace zephalin::platform {

namespace {
constexpr std::int16_t kDown = -128;

bool in_range(std::int32_t virtual_key) {
    return virtual_key >= 0 && virtual_key < 256;
}
}  // namespace

void KeyLatch::key_changed(std::int32_t virtual_key, bool down) {
    if (!in_range(virtual_key)) return;
    Key& key = keys_[static_cast<std::size_t>(virtual_key)];
    // Esc is the other hot key: held with Alt it leaves the swatches to Alt, no chord.
    if (down && virtual_key != VK_ESCAPE) {
        for (Key& other : keys_) {
            if (other.presses.down && &other != &key) other.presses.chord = other.presses.latest;
        }
    }
    if (down && !key.presses.down) {
        // Alt's ticks never look at Esc, so an Esc tapped while Alt is held must not wait for the
        // tick after Alt and capture then; held on after Alt, it still reads down.
        key.pressed = !(virtual_key == VK_ESCAPE && keys_[VK_MENU].presses.down);
        ++key.presses.latest;
    }
    key.presses.down = down;
}

void KeyLatch::forget() {
    for (Key& key : keys_) {
        if (key.presses.down) key.presses.chord = key.presses.latest;
        key.pressed = false;
        key.presses.down = false;
    }
}

std::int16_t KeyLatch::GetKeyState(std::int32_t virtual_key) {
    if (!in_range(virtual_key)) return 0;
    Key& key = keys_[static_cast<std::size_t>(virtual_key)];
    const bool down = key.presses.down || key.pressed;
    key.pressed = false;
    return down ? kDown : 0;
}

KeyPresses KeyLatch::key_presses(std::int32_t virtual_key) const {
    if (!in_range(virtual_key)) return {};
    return keys_[static_cast<std::size_t>(virtual_key)].presses;
}

}  // namespace zephalin::platform
