// What each OS gives besides its screen, its keys and its files: the place of a window, a pause,
// the bell, a line for whoever started the program, and the rules of its paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/services.h"

namespace zephalin::platform {

class System {
  public:
    virtual ~System() = default;

    virtual bool SetWindowPos(Hwnd window, Hwnd insert_after, std::int32_t x, std::int32_t y,
                              std::int32_t cx, std::int32_t cy, std::uint32_t flags) = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    virtual void MessageBeep() = 0;
    // On stderr, where every OS's programs started from a terminal say their troubles.
    virtual void report(std::string_view message);
    virtual char path_separator() const = 0;
    virtual std::size_t max_path_length() const = 0;
};

}  // namespace zephalin::platform
