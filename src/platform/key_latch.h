// The key state that GetKeyState reports, from the key presses and releases that the program's
// own window received. A tap shorter than the interval between two reads still reads as down,
// once: the key is looked at once per tick, and a quick tap would otherwise go unseen.
#pragma once

#include <array>
#include <cstdint>

#include "platform/services.h"

namespace zephalin::platform {

class KeyLatch {
  public:
    // A repeat of a held key changes nothing for that key; it still makes a chord of every
    // other key held down.
    void key_changed(std::int32_t virtual_key, bool down);
    // The window is no longer the active one: keys let go elsewhere never come back up here,
    // and a tap that has not been read yet no longer counts. A key held down until now
    // becomes a chord: whatever took the keyboard was pressed with it.
    void forget();
    // Negative while the key is down or after a tap not read yet, which this read then uses up.
    std::int16_t GetKeyState(std::int32_t virtual_key);
    KeyPresses key_presses(std::int32_t virtual_key) const;

  private:
    struct Key {
        bool pressed = false;  // since the last read
        KeyPresses presses;
    };
    std::array<Key, 256> keys_{};
};

}  // namespace zephalin::platform
