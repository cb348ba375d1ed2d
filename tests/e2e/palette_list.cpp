#include "tests/e2e/palette_list.h"

#include <optional>
#include <utility>

#include "tests/e2e/layout.h"

namespace zephalin::e2e {

namespace {

constexpr unsigned long kDown = 0xff54;

// A colour of its own for each palette: blue counts them, red and green keep it off white.
Rgb color_of(std::size_t index) {
    return {40, 90, static_cast<std::uint8_t>(10 + 20 * index)};
}

std::optional<std::size_t> loaded(const Image& shot, std::size_t count) {
    const Rgb first = shot.at(px(layout::Label_Palette(0)).center());
    for (std::size_t i = 0; i < count; ++i)
        if (color_of(i) == first) return i;
    return std::nullopt;
}

}  // namespace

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
    program.click_at({field.x + 10, field.y + field.height / 2});
    // openbox holds a press until it has raised the window; the keys must come after it.
    eventually([&] { return !desktop.any_button_down(); });
    desktop.activate(window);
    std::vector<std::string> seen;
    std::optional<std::size_t> last;
    for (std::size_t step = 0; step < names_.size(); ++step) {
        desktop.press_key(kDown);
        desktop.release_key(kDown);
        std::optional<std::size_t> now;
        // Each Down loads the next palette, which differs from the one before.
        if (!eventually([&] {
                now = loaded(program.screenshot(), names_.size());
                return now && now != last;
            }))
            break;
        seen.push_back(names_[*now]);
        last = now;
    }
    return seen;
}

}  // namespace zephalin::e2e
