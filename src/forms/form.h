// The window of the model, the interface its backend implements, and the clipboard.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/accessible.h"
#include "forms/controls.h"

namespace zephalin::forms {

// What a backend hears from the model: one property of one control has changed.
class Observer {
  public:
    virtual ~Observer() = default;
    virtual void changed(Control& control, Prop prop) = 0;
};

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual void Clear() = 0;
    // Plain text; false when the clipboard could not be had.
    virtual bool SetText(std::string_view text) = 0;
};

// The clipboard of a form that no backend shows.
class MemoryClipboard final : public Clipboard {
  public:
    void Clear() override { text_.clear(); }
    bool SetText(std::string_view text) override {
        text_ = text;
        return true;
    }
    const std::string& text() const noexcept { return text_; }

  private:
    std::string text_;
};

class Form : public Control {
  public:
    explicit Form(std::string_view name);

    Property<std::string> Caption{*this, Prop::Caption};
    Property<Color> BackColor{*this, Prop::BackColor, kWhite};
    // The faces in the order of preference: the first one installed is every control's.
    Property<std::vector<std::string>> FontNames{*this, Prop::Font};
    Property<double> FontSize{*this, Prop::Font, 9.0};  // points
    // A caption that must show whole, and the width of its control in twips: with none of
    // FontNames installed, the font is made smaller until this caption fits.
    Property<std::string> FontFitCaption{*this, Prop::Font};
    Property<std::int32_t> FontFitWidth{*this, Prop::Font, 0};
    // The controls that take the keyboard focus, in the order Tab visits them; the first has
    // the focus when the window opens.
    Property<std::vector<Control*>> TabOrder{*this, Prop::TabOrder};
    // Left and Top: where the window's inner area first shows on the screen, when the
    // backend places the window itself rather than leaving that to a window manager.
    // Height is the outer height, frame included; the backend tells the model how high the
    // frame is, so the inner height always follows Height.
    std::int32_t inner_height() const noexcept { return Height - frame_height_; }
    std::int32_t frame_height() const noexcept { return frame_height_; }
    void set_frame_height(std::int32_t twips);

    std::uintptr_t hWnd() const noexcept { return hwnd_; }

    // What a screen reader is told of a control; the program names what acts.
    virtual Accessible accessible(const Control& control) const {
        return accessible_by_kind(control);
    }
    // Tells a listening screen reader what the control now says.
    void announce(Control& control) { notify(control, Prop::Announce); }

    // A short message shown at once beside a control, whatever the pointer does, until the
    // program takes it away.
    const std::string& notice() const noexcept { return notice_; }
    const Control* notice_beside() const noexcept { return notice_beside_; }
    void show_notice(const Control& beside, std::string text);
    void clear_notice();

    std::function<void()> on_load;
    std::function<void()> on_unload;
    // The backend has told the form its resolution: at attach, and again when it changes.
    std::function<void()> on_resolution;
    // A key went down in the window (not a repeat of a held one), as every backend reports it
    // before the key does anything else.
    std::function<void()> on_key_down;
    void user_key_down() {
        if (on_key_down) guarded(on_key_down);
    }
    void raise_load() {
        if (on_load) guarded(on_load);
    }
    void raise_unload() {
        if (on_unload) guarded(on_unload);
    }

    // Every backend runs the same sequence: Load; at once a tick of every timer that runs, so
    // that the window's first frame shows what the tick sampled; the ticks; then Unload, once,
    // after the last tick.
    void load();
    void unload();
    bool loaded() const noexcept { return loaded_; }
    bool unloaded() const noexcept { return unloaded_; }
    // Whether the timer's native counterpart runs now.
    bool ticking(const Timer& timer) const noexcept {
        return loaded_ && !unloaded_ && timer.Enabled && timer.Interval > 0;
    }

    // Every control of the form in creation order, which is also the stacking order within a
    // container, the lowest first.
    const std::vector<Control*>& controls() const noexcept { return controls_; }

    forms::Clipboard& clipboard() noexcept { return *clipboard_; }

    // Twips per pixel; 15 at 96 dpi, the model's value until a backend attaches.
    double twips_per_pixel_x() const noexcept { return twips_per_pixel_x_; }
    double twips_per_pixel_y() const noexcept { return twips_per_pixel_y_; }

    // The system colours resolved; others pass unchanged.
    Color resolve(Color color) const;

    // A backend attaches after the form is built (again when the resolution changes), and
    // detaches before it goes.
    void attach(Observer* observer, forms::Clipboard* clipboard, std::uintptr_t hwnd,
                double twips_per_pixel_x, double twips_per_pixel_y,
                std::function<Color(Color)> resolve_system_color);
    void detach();

    void notify(Control& control, Prop prop) {
        if (observer_) observer_->changed(control, prop);
    }

  private:
    friend class Control;
    void notify_timers();
    void add(Control* control) { controls_.push_back(control); }

    std::vector<Control*> controls_;
    Observer* observer_ = nullptr;
    MemoryClipboard memory_clipboard_;
    forms::Clipboard* clipboard_ = &memory_clipboard_;
    std::uintptr_t hwnd_ = 0;
    std::int32_t frame_height_ = 0;
    double twips_per_pixel_x_ = 15.0;
    double twips_per_pixel_y_ = 15.0;
    std::function<Color(Color)> resolve_system_color_;
    std::string notice_;
    const Control* notice_beside_ = nullptr;
    bool loaded_ = false;
    bool unloaded_ = false;
};

}  // namespace zephalin::forms
