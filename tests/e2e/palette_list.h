// Saved palettes that tell by their first swatch which of them is loaded, so that stepping
// through the list with the Down key reads the list's order off the screen.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/harness.h"

namespace zephalin::e2e {

// Types the text on the X server's US keyboard layout, with Shift where a character needs it.
void type_text(Desktop& desktop, std::string_view text);

// Clicks and waits until the server has let the button go: openbox holds a press in a window
// until it has focused and raised it.
void click_and_release(Program& program, Desktop& desktop, Point inner);

// The viewable override-redirect windows on the screen: menus, tooltips, fixtures.
std::set<Window> popups(Desktop& desktop);

// Whether the X server's bell has rung since the watch began, on a connection of its own.
class BellWatch {
  public:
    explicit BellWatch(const std::string& display_name);
    ~BellWatch();
    BellWatch(const BellWatch&) = delete;
    BellWatch& operator=(const BellWatch&) = delete;
    bool rang();

  private:
    _XDisplay* display_ = nullptr;
    int event_base_ = 0;
    bool rang_ = false;
};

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
