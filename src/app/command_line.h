// What the program answers on its command line before it opens a window: --help and --version.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/Form_Zephalin.h"

namespace zephalin {

// What one product says of itself in its usage text.
struct Usage {
    std::string_view command;       // as the user types it
    std::string_view run_options;   // the synopsis of a start that opens the window
    std::string_view option_lines;  // the options besides --help and --version, one a line
};

// The text for the first --help or --version among the arguments (the program's name left
// out), which the program prints before it exits with status 0; nothing when it is to run.
std::optional<std::string> command_line_answer(std::span<const std::string> arguments,
                                               Version version, const Usage& usage);

}  // namespace zephalin
