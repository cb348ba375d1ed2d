/*
 * Keeps two marks per key: down follows the window's events, while pressed holds a new press until
 * a read clears it.
 */
#include "platform/key_latch.h"

namespace zephalin::platform {

namespace {
constexpr std::int16_t kDown = -128;
}

void KeyLatch::key_changed(std::int32_t virtual_key, bool down) {
    if (virtual_key < 0 || virtual_key >= static_cast<std::int32_t>(std::size(keys_))) return;
    Key& key = keys_[static_cast<std::size_t>(virtual_key)];
    // Only a change from up to down counts; otherwise a repeat after a read would make the key
    // read as down once more after its release.
    if (down && !key.down) key.pressed = true;
    key.down = down;
}

void KeyLatch::forget() {
    keys_ = {};
}

std::int16_t KeyLatch::GetKeyState(std::int32_t virtual_key) {
    if (virtual_key < 0 || virtual_key >= static_cast<std::int32_t>(std::size(keys_))) return 0;
    Key& key = keys_[static_cast<std::size_t>(virtual_key)];
    const bool down = key.down || key.pressed;
    key.pressed = false;
    return down ? kDown : 0;
}

}  // namespace zephalin::platform
