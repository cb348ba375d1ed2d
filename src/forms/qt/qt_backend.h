// The Qt backend of the forms model: one native widget per control, mirroring every change of
// the model, and the user's input fed back into it.
#pragma once

#include <cstdint>
#include <memory>

#include "forms/form.h"
#include "platform/key_latch.h"

class QWidget;

namespace zephalin::qt {

class Backend {
  public:
    // Needs a QApplication. Builds the window and its widgets from the form and attaches to it;
    // tells `keys` of Alt (18) and Esc (27) as the window sees them go down or up.
    Backend(forms::Form& form, platform::KeyLatch& keys);
    ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // Shows the window when it is this backend's: Qt must map its own windows.
    bool show_window(std::uintptr_t window);
    // The widget that shows a control, for what the model does not carry (a tooltip); null
    // for a control that has none.
    QWidget* widget(const forms::Control& control) const;
    // Raises Load, which shows the window, runs until the program ends and gives its exit status.
    int run();

    // The backend's state and its parts, shared by the files that hold each concern.
    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zephalin::qt
