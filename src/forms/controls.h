// The control model: the state of every control, headless. A backend mirrors it on screen
// and feeds the user's input back into it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/color.h"
#include "forms/event_guard.h"
#include "forms/property.h"
#include "platform/surface.h"

namespace zephalin::forms {

class Form;

enum class Kind : std::uint8_t {
    Form,
    Label,
    Frame,
    Shape,
    Line,
    CheckBox,
    OptionButton,
    ComboBox,
    PictureBox,
    Image,
    Timer,
};

inline constexpr int kDragManual = 0;
inline constexpr int kDragAutomatic = 1;

class Control {
  public:
    Control(Form& form, Kind kind, std::string_view name, Control* container, int index = -1);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Form& form() const noexcept { return form_; }
    Kind kind() const noexcept { return kind_; }
    Control* container() const noexcept { return container_; }

    const std::string Name;
    const int Index;  // member of a control array, else -1

    Property<std::int32_t> Left{*this, Prop::Left};
    Property<std::int32_t> Top{*this, Prop::Top};
    Property<std::int32_t> Width{*this, Prop::Width};
    Property<std::int32_t> Height{*this, Prop::Height};
    Property<bool> Visible{*this, Prop::Visible, true};
    Property<std::string> Tag{*this, Prop::Tag};

    // Places in twips, relative to the container's inner area.
    void move(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);

  private:
    Form& form_;
    Kind kind_;
    Control* container_;
};

// A caption in the fore colour on the back colour: labels, check boxes and option buttons.
class CaptionedControl : public Control {
  public:
    Property<std::string> Caption{*this, Prop::Caption};
    Property<Color> BackColor{*this, Prop::BackColor, kWhite};
    Property<Color> ForeColor;

  protected:
    CaptionedControl(Form& form, Kind kind, std::string_view name, Control* container, int index,
                     Color fore)
        : Control(form, kind, name, container, index), ForeColor(*this, Prop::ForeColor, fore) {}
};

class Label : public CaptionedControl {
  public:
    Label(Form& form, std::string_view name, Control* container, int index = -1)
        : CaptionedControl(form, Kind::Label, name, container, index, kBlack) {}

    Property<int> DragMode{*this, Prop::DragMode, kDragManual};

    std::function<void()> on_click;
    std::function<void(Label& source)> on_drag_drop;

    void raise_click() {
        if (on_click) guarded(on_click);
    }
    void raise_drag_drop(Label& source) {
        if (on_drag_drop) guarded([&] { on_drag_drop(source); });
    }
};

// An invisible container: hiding or moving it hides or moves everything in it.
class Frame : public Control {
  public:
    Frame(Form& form, std::string_view name, Control* container)
        : Control(form, Kind::Frame, name, container) {}
};

// A rectangle filled with its back colour, outlined in the window-text colour.
class Shape : public Control {
  public:
    Shape(Form& form, std::string_view name, Control* container)
        : Control(form, Kind::Shape, name, container) {}

    Property<Color> BackColor{*this, Prop::BackColor, kWhite};
};

class Line : public Control {
  public:
    Line(Form& form, std::string_view name, Control* container)
        : Control(form, Kind::Line, name, container) {}

    // From (Left, Top) to (Left + Width, Top + Height), in the window-text colour.
};

class CheckBox : public CaptionedControl {
  public:
    CheckBox(Form& form, std::string_view name, Control* container)
        : CaptionedControl(form, Kind::CheckBox, name, container, -1, kSystemWindowText) {}

    Property<int> Value{*this, Prop::Value, 0};  // 1 ticked, 0 not

    std::function<void()> on_click;

    // The user ticked or cleared the box.
    void user_set(int value);
};

class OptionButton : public CaptionedControl {
  public:
    OptionButton(Form& form, std::string_view name, Control* container, int index = -1)
        : CaptionedControl(form, Kind::OptionButton, name, container, index, kBlack) {}

    Property<bool> Value{*this, Prop::Value, false};

    std::function<void()> on_click;

    // Selects this button and clears the others of its container.
    void choose();
    // The user chose this button.
    void user_choose();
};

// Whether a check box or option button shows ticked.
bool ticked(const Control& control);

class ComboBox : public Control {
  public:
    ComboBox(Form& form, std::string_view name, Control* container)
        : Control(form, Kind::ComboBox, name, container) {}

  private:
    Property<std::string> text_{*this, Prop::Text};

  public:
    // Written only through set_Text, set_ListIndex, the list's changes and the user's input.
    const Property<std::string>& Text = text_;

    // Selects the whole text of the field and gives it the focus, so that typing replaces it.
    void select_text() { notify_changed(*this, Prop::Selection); }

    int ListIndex() const noexcept { return list_index_; }
    void set_ListIndex(int index);  // -1 selects nothing and empties the text
    int ListCount() const noexcept { return static_cast<int>(list_.size()); }
    const std::string& List(int index) const { return list_.at(static_cast<std::size_t>(index)); }
    const std::vector<std::string>& items() const noexcept { return list_; }
    // The whole list at once, one change for the backend; leaves nothing chosen.
    void set_List(std::vector<std::string> items);

    // What the last change of the list did: `removed` items from `first` on gave way to
    // `inserted` new ones there. A backend mirrors only that, so long lists stay cheap.
    struct ListSplice {
        int first = 0;
        int removed = 0;
        int inserted = 0;
    };
    const ListSplice& last_list_change() const noexcept { return splice_; }
    // A program write of Text that no longer matches the chosen item leaves nothing chosen.
    void set_Text(std::string text);

    std::function<void()> on_click;
    std::function<void()> on_enter;

    // What the user does in the box, as every backend reports it. A pick of an item raises
    // Click, unless it is the item already chosen: picking it again changes nothing.
    void user_choose(int index);
    // Typing leaves no item chosen and raises nothing, even when the text is a listed name.
    void user_typed(std::string text);
    // Enter in the field, not in the open list (that is a pick): raises Enter and never adds
    // the text to the list.
    void user_enter();

  private:
    std::vector<std::string> list_;
    int list_index_ = -1;
    ListSplice splice_;
};

// A read-only copy of a picture buffer's pixels, as handed to an image.
struct Picture {
    std::shared_ptr<const std::vector<Color>> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool empty() const noexcept { return !pixels; }
    bool operator==(const Picture& other) const noexcept { return pixels == other.pixels; }
};

// A hidden pixel buffer in pixel coordinates that keeps what is drawn into it.
class PictureBox : public Control {
  public:
    PictureBox(Form& form, std::string_view name, Control* container, int index = -1)
        : Control(form, Kind::PictureBox, name, container, index) {}

    Property<Color> BackColor{*this, Prop::BackColor, kSystemWindow};
    Property<Color> ForeColor{*this, Prop::ForeColor, kSystemWindowText};

    // Inner size in pixels: the outer size at the display's resolution, less the border.
    std::int32_t ScaleWidth() const;
    std::int32_t ScaleHeight() const;

    void Cls();
    platform::Surface hDC();
    Picture Image() const;

    Color pixel(std::int32_t x, std::int32_t y) const;

  private:
    void fit();
    std::vector<Color> pixels_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

class Image : public Control {
  public:
    Image(Form& form, std::string_view name, Control* container)
        : Control(form, Kind::Image, name, container) {}

    Property<forms::Picture> Picture{*this, Prop::Picture};  // stretched to fill the image

    // Inside the border, in pixels of the form's resolution: the same on every product.
    std::int32_t inner_width() const;
    std::int32_t inner_height() const;
    // The picture stretched over the inside, pixel for pixel as a backend draws it. Picture
    // pixel (2i + 1) * width / (2 * inner width) fills column i: the nearest to that column's
    // centre, so every picture pixel fills a run of one of two lengths.
    forms::Picture shown() const;
};

class Timer : public Control {
  public:
    Timer(Form& form, std::string_view name, Control* container)
        : Control(form, Kind::Timer, name, container) {}

    Property<std::int32_t> Interval{*this, Prop::Interval, 0};  // milliseconds
    Property<bool> Enabled{*this, Prop::Enabled, true};

    std::function<void()> on_timer;
    void raise_timer() {
        if (on_timer) guarded(on_timer);
    }
};

template <class T>
class ControlArray {
  public:
    ControlArray(Form& form, std::string_view name, Control* container, int count) {
        for (int i = 0; i < count; ++i) members_.emplace_back(form, name, container, i);
    }

    T& operator()(int index) { return members_.at(static_cast<std::size_t>(index)); }
    const T& operator()(int index) const { return members_.at(static_cast<std::size_t>(index)); }
    int UBound() const noexcept { return static_cast<int>(members_.size()) - 1; }

    auto begin() { return members_.begin(); }
    auto end() { return members_.end(); }
    auto begin() const { return members_.begin(); }
    auto end() const { return members_.end(); }

  private:
    std::deque<T> members_;  // in place: controls never move
};

}  // namespace zephalin::forms
