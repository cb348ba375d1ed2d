/*
 * Scans the arguments in order and answers the first recognised option with a finished text, built
 * from the caller's Usage or Version; printing and exiting are left to the caller.
 */
#include "app/command_line.h"

namespace zephalin {

namespace {

std::string version_text(Version version) {
    return "Zephalin " + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.revision) + "\n";
}

std::string usage_text(const Usage& usage) {
    std::string text = "Usage: ";
    text += usage.command;
    // The blank is added together with the options, so an empty synopsis leaves none at the line's
    // end. The seven spaces below match the width of "Usage: " and align the two commands.
    if (!usage.run_options.empty()) (text += ' ') += usage.run_options;
    (text += "\n       ") += usage.command;
    text +=
        " --help | --version\n\n"
        "Shows the colour of the screen pixel under the mouse pointer four ways, in a small\n"
        "window that stays above the others. Alt adds the colour to the palette; Esc\n"
        "captures the screen around the pointer for the magnifier.\n\n";
    text += usage.option_lines;
    text +=
        "  --help         print this text and exit\n"
        "  --version      print the version and exit\n";
    return text;
}

}  // namespace

std::optional<std::string> command_line_answer(std::span<const std::string> arguments,
                                               Version version, const Usage& usage) {
    // The first match wins: "--version --help" gives the version. Other arguments are passed over
    // without complaint.
    for (const std::string& argument : arguments) {
        if (argument == "--help") return usage_text(usage);
        if (argument == "--version") return version_text(version);
    }
    return std::nullopt;
}

}  // namespace zephalin
