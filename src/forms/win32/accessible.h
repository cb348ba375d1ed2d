// What a screen reader hears of a change, through MSAA's events.
#pragma once

#include "platform/win32/win32_api.h"

#include "forms/accessible.h"

namespace zephalin::forms::win32 {

// Tells a listening screen reader what the window's control now says; nothing when none listens.
void announce(HWND hwnd, const Accessible& said);

}  // namespace zephalin::forms::win32
