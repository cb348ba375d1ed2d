/*
 * Runs the form's life from Load to Unload and keeps the link to a backend, which hears of changes
 * through notify and may be absent. The loaded_ and unloaded_ flags feed ticking(), so they are
 * set before the timers are announced.
 */
#include "forms/form.h"

namespace zephalin::forms {

Form::Form(std::string_view name) : Control(*this, Kind::Form, name, nullptr) {}

void Form::load() {
    if (loaded_) return;
    // loaded_ is still false while the Load handler runs, so ticking() reports no timer as running
    // until the handler is done.
    raise_load();
    loaded_ = true;
    notify_timers();
    for (Control* control : controls_) {
        if (control->kind() != Kind::Timer) continue;
        auto& timer = static_cast<Timer&>(*control);
        // Checked for each timer in turn, since an earlier tick may have stopped this one or
        // unloaded the form.
        if (ticking(timer)) timer.raise_timer();
    }
}

void Form::unload() {
    if (unloaded_) return;
    unloaded_ = true;
    notify_timers();
    raise_unload();
}

// The timers' Enabled as the backends see it has changed.
void Form::notify_timers() {
    for (Control* control : controls_)
        if (control->kind() == Kind::Timer) notify(*control, Prop::Enabled);
}

void Form::set_frame_height(std::int32_t twips) {
    // Read before frame_height_ changes: with Height 5000 and a frame going from 0 to 400, the
    // inner height stays 5000 and Height becomes 5400.
    const std::int32_t inner = inner_height();
    frame_height_ = twips;
    Height = inner + twips;
}

void Form::show_notice(const Control& beside, std::string text) {
    notice_beside_ = &beside;
    notice_ = std::move(text);
    notify(*this, Prop::Notice);
}

void Form::clear_notice() {
    if (notice_.empty()) return;
    notice_.clear();
    notice_beside_ = nullptr;
    notify(*this, Prop::Notice);
}

Color Form::resolve(Color color) const {
    if (!is_system_color(color)) return color;
    if (resolve_system_color_) return resolve_system_color_(color);
    return color == kSystemWindowText ? kBlack : kWhite;
}

void Form::attach(Observer* observer, forms::Clipboard* clipboard, std::uintptr_t hwnd,
                  double twips_per_pixel_x, double twips_per_pixel_y,
                  std::function<Color(Color)> resolve_system_color) {
    observer_ = observer;
    clipboard_ = clipboard ? clipboard : &memory_clipboard_;
    hwnd_ = hwnd;
    twips_per_pixel_x_ = twips_per_pixel_x;
    twips_per_pixel_y_ = twips_per_pixel_y;
    resolve_system_color_ = std::move(resolve_system_color);
    // Runs last, so the handler already sees the new scale and clipboard.
    if (on_resolution) guarded(on_resolution);
}

void Form::detach() {
    observer_ = nullptr;
    clipboard_ = &memory_clipboard_;
}

}  // namespace zephalin::forms
