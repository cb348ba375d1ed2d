/*
 * Carries out the state changes behind the controls, along two paths. Program calls such as
 * choose, set_ListIndex and set_List change state without running on_click; the user_ methods take
 * what a backend reports, store it first and run a handler, where there is one, last through
 * guarded. The picture code sizes buffers in pixels from twips, copies them out as shared pictures
 * and stretches those to an image's inside.
 */
#include "forms/controls.h"

#include <algorithm>

#include "forms/form.h"
#include "forms/twips.h"

namespace zephalin::forms {

void notify_changed(Control& control, Prop prop) {
    control.form().notify(control, prop);
}

Control::Control(Form& form, Kind kind, std::string_view name, Control* container, int index)
    : Name(name), Index(index), form_(form), kind_(kind), container_(container) {
    // The form itself is not yet built when its own base is.
    if (kind != Kind::Form) form.add(this);
}

void Control::move(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    Left = left;
    Top = top;
    Width = width;
    Height = height;
}

void CheckBox::user_set(int value) {
    Value.sync(value);
    if (on_click) guarded(on_click);
}

void OptionButton::choose() {
    // Clearing the siblings first means this call never has two buttons of one container selected
    // at once; buttons in other containers are left as they are.
    for (Control* control : form().controls()) {
        if (control != this && control->kind() == Kind::OptionButton &&
            control->container() == container())
            static_cast<OptionButton*>(control)->Value = false;
    }
    Value = true;
}

void OptionButton::user_choose() {
    choose();
    if (on_click) guarded(on_click);
}

bool ticked(const Control& control) {
    // Only a Value of exactly 1 counts as ticked.
    if (control.kind() == Kind::CheckBox) return static_cast<const CheckBox&>(control).Value == 1;
    if (control.kind() == Kind::OptionButton)
        return static_cast<const OptionButton&>(control).Value;
    return false;
}

void ComboBox::set_ListIndex(int index) {
    // An index outside the list, not just -1, clears the choice. Index and text are both in place
    // before ListIndex is announced.
    if (index < 0 || index >= ListCount()) {
        list_index_ = -1;
        text_ = std::string{};
    } else {
        list_index_ = index;
        text_ = list_[static_cast<std::size_t>(index)];
    }
    form().notify(*this, Prop::ListIndex);
}

void ComboBox::set_List(std::vector<std::string> items) {
    const std::size_t common = std::min(list_.size(), items.size());
    std::size_t head = 0;
    while (head < common && list_[head] == items[head]) ++head;
    // The tail stops at common - head so that no item counts as both head and tail. From A B C D
    // to A X D, head and tail are 1 each, giving first 1, removed 2, inserted 1; from A A to A the
    // splice is 1, 1, 0.
    std::size_t tail = 0;
    while (tail < common - head && list_[list_.size() - 1 - tail] == items[items.size() - 1 - tail])
        ++tail;
    // Must come before the move below, since it needs the old list's size.
    splice_ = {static_cast<int>(head), static_cast<int>(list_.size() - head - tail),
               static_cast<int>(items.size() - head - tail)};
    list_ = std::move(items);
    list_index_ = -1;
    text_ = std::string{};
    form().notify(*this, Prop::List);
}

void ComboBox::set_Text(std::string text) {
    // The text is compared with the chosen item alone: matching some other item still drops the
    // choice to -1.
    if (list_index_ >= 0 && list_[static_cast<std::size_t>(list_index_)] != text) {
        list_index_ = -1;
        form().notify(*this, Prop::ListIndex);
    }
    text_ = std::move(text);
}

void ComboBox::user_choose(int index) {
    // After typing, list_index_ is -1, so picking the item that was chosen before counts as a new
    // pick and raises Click.
    if (index < 0 || index >= ListCount() || index == list_index_) return;
    list_index_ = index;
    text_.sync(list_[static_cast<std::size_t>(index)]);
    if (on_click) guarded(on_click);
}

void ComboBox::user_typed(std::string text) {
    list_index_ = -1;
    text_.sync(std::move(text));
}

void ComboBox::user_enter() {
    if (on_enter) guarded(on_enter);
}

namespace {
// Buffers and images have a one-pixel border on each side.
constexpr std::int32_t kBorderPixels = 1;

std::int32_t inner_pixels(std::int32_t twips, double twips_per_pixel) {
    return std::max(0, to_pixels(twips, twips_per_pixel) - 2 * kBorderPixels);
}
}  // namespace

std::int32_t PictureBox::ScaleWidth() const {
    return inner_pixels(Width, form().twips_per_pixel_x());
}
std::int32_t PictureBox::ScaleHeight() const {
    return inner_pixels(Height, form().twips_per_pixel_y());
}

// Reallocates only when the size in pixels has changed, which wipes the drawing to the back
// colour; otherwise the drawing is kept. pixel() does not call it, so after a resize it reads the
// old buffer until the next Cls or hDC.
void PictureBox::fit() {
    const std::int32_t width = ScaleWidth();
    const std::int32_t height = ScaleHeight();
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                       form().resolve(BackColor));
    }
}

void PictureBox::Cls() {
    fit();
    std::fill(pixels_.begin(), pixels_.end(), form().resolve(BackColor));
}

// The surface points into pixels_, so it must be taken anew after a resize, when fit may move the
// storage.
platform::Surface PictureBox::hDC() {
    fit();
    return {pixels_.data(), width_, height_};
}

Picture PictureBox::Image() const {
    if (pixels_.empty()) {
        // Never drawn into: the picture of its background alone.
        const std::int32_t width = ScaleWidth();
        const std::int32_t height = ScaleHeight();
        return {std::make_shared<const std::vector<Color>>(
                    static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                    form().resolve(BackColor)),
                width, height};
    }
    // Copies the pixels, so later drawing leaves the picture alone. Since pictures compare by
    // pointer, two calls give unequal pictures even for the same pixels.
    return {std::make_shared<const std::vector<Color>>(pixels_), width_, height_};
}

std::int32_t Image::inner_width() const {
    const PixelRect edges =
        to_pixels(Left, Top, Width, Height, form().twips_per_pixel_x(), form().twips_per_pixel_y());
    return std::max(0, edges.width() - 2 * kBorderPixels);
}
std::int32_t Image::inner_height() const {
    const PixelRect edges =
        to_pixels(Left, Top, Width, Height, form().twips_per_pixel_x(), form().twips_per_pixel_y());
    return std::max(0, edges.height() - 2 * kBorderPixels);
}

Picture Image::shown() const {
    const forms::Picture& picture = Picture.get();
    const std::int32_t width = inner_width();
    const std::int32_t height = inner_height();
    if (picture.empty() || picture.width <= 0 || picture.height <= 0 || width == 0 || height == 0 ||
        picture.pixels->size() <
            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
        return {};
    // Samples at the centre of target pixel i: stretching 2 pixels to 4 gives 0, 0, 1, 1, and
    // shrinking 4 to 2 gives 1, 3. The result stays below from, so reads stay inside the picture.
    const auto nearest = [](std::int32_t i, std::int32_t from, std::int32_t to) {
        return static_cast<std::size_t>((2 * std::int64_t{i} + 1) * from / (2 * std::int64_t{to}));
    };
    std::vector<std::size_t> columns(static_cast<std::size_t>(width));
    for (std::int32_t x = 0; x < width; ++x)
        columns[static_cast<std::size_t>(x)] = nearest(x, picture.width, width);
    auto pixels = std::make_shared<std::vector<Color>>();
    pixels->reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        const Color* row = picture.pixels->data() + nearest(y, picture.height, height) *
                                                        static_cast<std::size_t>(picture.width);
        for (std::size_t column : columns) pixels->push_back(row[column]);
    }
    return {std::move(pixels), width, height};
}

Color PictureBox::pixel(std::int32_t x, std::int32_t y) const {
    // The bounds are those of the buffer, so before the first drawing every position gives -1.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x)];
}

}  // namespace zephalin::forms
