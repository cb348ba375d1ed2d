// Saved palettes that tell by their first swatch which of them is loaded, so that stepping
// through the list with the Down key reads the list's order off the screen.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace zephalin::e2e {

class PaletteFiles {
  public:
    explicit PaletteFiles(std::vector<std::string> names);

    // "ColorPalette_" + name + ".ini" for each name, in the order given.
    void write_into(const Program& program) const;
    // Focuses the name field and presses Down until the list's end; the names loaded in turn.
    std::vector<std::string> step_through_list(Program& program, Desktop& desktop,
                                               Window window) const;

  private:
    std::vector<std::string> names_;
};

}  // namespace zephalin::e2e
