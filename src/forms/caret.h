// A text field's caret blinks for a while after the last key, click or focus change in the
// window and then stays lit: each blink wakes the program and redraws the field, which was much
// of what an idle window cost. Every backend rests it after the same quiet time.
#pragma once

#include <chrono>

namespace zephalin::forms {

inline constexpr std::chrono::milliseconds kCaretRestAfter{10'000};

}  // namespace zephalin::forms
