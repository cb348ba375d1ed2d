// The Win32 backend: shows a form as a window of real Win32 child windows, mirrors every
// change of the model, and feeds the user's input back into it.
#pragma once

#include <cstdint>
#include <memory>

#include "forms/form.h"
#include "platform/key_latch.h"

namespace zephalin::forms::win32 {

class Backend {
  public:
    // Creates the window and its controls, hidden, and attaches to the form; tells `keys`, when
    // given, of the keys that go down and up in the window.
    explicit Backend(Form& form, platform::KeyLatch* keys = nullptr);
    // Destroys the window without raising Unload, and detaches.
    ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // Raises the form's Load event, which shows the window.
    void load();
    // Handles the window's messages until it is gone; the program's exit code.
    int run();

    // The native window of the form or of a control (0 for one that has none); for tests.
    std::uintptr_t native(const Control& control) const;

    // From another process: asks the form's window of a running copy to come to the front.
    // Windows lets only the foreground process give the foreground away, so this one, just
    // started by the user, allows it and the window's own thread takes it.
    static bool bring_forward(std::uintptr_t window);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zephalin::forms::win32
