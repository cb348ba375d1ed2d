// Text for the user from a program that has no console of its own, such as --help's.
#pragma once

#include <string_view>

namespace zephalin::platform::win32 {

// Writes UTF-8 text to the standard output the program was handed (a pipe, a file, Wine's
// terminal), else to the console of the process that started it, else shows it in a message
// box; false when none of them took it.
bool show_console_text(std::string_view text);

}  // namespace zephalin::platform::win32
