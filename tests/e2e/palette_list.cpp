/*
 * Drives the list of saved palettes from the keyboard and reads its order off the screen.
 * PaletteFiles gives each name a first colour taken from its index; after each Down, loaded()
 * turns the colour of the first swatch back into that index, and so into a name. Writing and
 * stepping must therefore use the same names in the same order, with the files written before the
 * program lists them. The other helpers type text, click, find popups and listen for the bell.
 */
#include "tests/e2e/palette_list.h"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "tests/e2e/layout.h"

// Last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace zephalin::e2e {

namespace {

constexpr unsigned long kDown = 0xff54;
constexpr unsigned long kShiftL = 0xffe1;

// A colour of its own for each palette: blue counts them, red and green keep it off white.
Rgb color_of(std::size_t index) {
    // Index 0 has blue 10 and index 12 has 250; index 13 wraps to 14, still a new value. The first
    // repeat comes at index 64.
    return {40, 90, static_cast<std::uint8_t>(10 + 20 * index)};
}

// Empty when the swatch shows none of the first count colours, as before a palette is loaded.
std::optional<std::size_t> loaded(const Image& shot, std::size_t count) {
    const Rgb first = shot.at(px(layout::Label_Palette(0)).center());
    for (std::size_t i = 0; i < count; ++i)
        if (color_of(i) == first) return i;
    return std::nullopt;
}

}  // namespace

void type_text(Desktop& desktop, std::string_view text) {
    for (const char c : text) {
        const bool shift = (c >= 'A' && c <= 'Z') || std::strchr("~!@#$%^&*()_+{}|:\"<>?", c);
        if (shift) desktop.press_key(kShiftL);
        // Printable ASCII characters have their own codes as keysyms, so no table is needed.
        desktop.press_key(static_cast<unsigned char>(c));
        desktop.release_key(static_cast<unsigned char>(c));
        if (shift) desktop.release_key(kShiftL);
    }
}

// A wait that runs out is not reported; callers see it only in what follows.
void click_and_release(Program& program, Desktop& desktop, Point inner) {
    program.click_at(inner);
    eventually([&] { return !desktop.any_button_down(); });
}

std::set<Window> popups(Desktop& desktop) {
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    std::set<Window> found;
    if (!XQueryTree(desktop.display(), desktop.root(), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // A window may vanish after the tree was read; one whose attributes cannot be had is
        // skipped.
        if (XGetWindowAttributes(desktop.display(), children[i], &attributes) &&
            attributes.override_redirect && attributes.map_state == IsViewable)
            found.insert(children[i]);
    }
    if (children) XFree(children);
    return found;
}

BellWatch::BellWatch(const std::string& display_name)
    : display_(XOpenDisplay(display_name.c_str())) {
    int opcode = 0;
    int error_base = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!display_ ||
        !XkbQueryExtension(display_, &opcode, &event_base_, &error_base, &major, &minor) ||
        !XkbSelectEvents(display_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask))
        throw std::runtime_error("no XKB bell events on " + display_name);
    // Makes the server take in the selection before the constructor returns, so that a bell rung
    // right afterwards is not missed.
    XSync(display_, False);
}

BellWatch::~BellWatch() {
    if (display_) XCloseDisplay(display_);
}

bool BellWatch::rang() {
    // XPending does not wait for events, so XNextEvent is called only when one is there. Once a
    // bell is seen, rang_ stays true.
    while (!rang_ && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // XKB events share one event code; the subtype tells a bell from the rest.
        rang_ = event.type == event_base_ &&
                reinterpret_cast<const XkbAnyEvent&>(event).xkb_type == XkbBellNotify;
    }
    return rang_;
}

PaletteFiles::PaletteFiles(std::vector<std::string> names) : names_(std::move(names)) {}

void PaletteFiles::write_into(const Program& program) const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const Rgb c = color_of(i);
        program.write_file(
            "ColorPalette_" + names_[i] + ".ini",
            "[ColorPalette]\r\nPalette0=" + std::to_string(c.r | c.g << 8 | c.b << 16) + "\r\n");
    }
}

std::vector<std::string> PaletteFiles::step_through_list(Program& program, Desktop& desktop,
                                                         Window window) const {
    const Rect field = px(layout::Combo_Pallette);
    click_and_release(program, desktop, {field.x + 10, field.y + field.height / 2});
    desktop.activate(window);
    std::vector<std::string> seen;
    std::optional<std::size_t> last;
    // With names {"bravo", "Alpha"}, the first Down should show blue 30, index 1, and so record
    // "Alpha". If no new palette shows in time, the walk stops and the shorter result tells how
    // far it got.
    for (std::size_t step = 0; step < names_.size(); ++step) {
        desktop.press_key(kDown);
        desktop.release_key(kDown);
        std::optional<std::size_t> now;
        // Each Down loads the next palette, which differs from the one before.
        if (!eventually([&] {
                now = loaded(program.screenshot(), names_.size());
                // On the first step last is empty, so any known palette counts as new.
                return now && now != last;
            }))
            break;
        seen.push_back(names_[*now]);
        last = now;
    }
    return seen;
}

}  // namespace zephalin::e2e
