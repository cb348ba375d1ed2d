// A control property: reads like a plain value, and tells the form's backend when it changes.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace zephalin::forms {

enum class Prop : std::uint8_t {
    Caption,
    BackColor,
    ForeColor,
    Left,
    Top,
    Width,
    Height,
    Visible,
    Tag,
    DragMode,
    Value,
    Text,
    ListIndex,
    List,
    Picture,
    Interval,
    Enabled,
    Notice,     // of the form: its notice, shown or taken away
    Selection,  // not a value: the text of a field is to be selected whole
    Font,
    TabOrder,
    Announce,  // not a value: what the control says is to be read out to a screen reader now
};

class Control;
void notify_changed(Control& control, Prop prop);

template <class T>
class Property {
  public:
    Property(Control& owner, Prop id, T initial = T{})
        : owner_(owner), id_(id), value_(std::move(initial)) {}
    Property(const Property&) = delete;

    Property& operator=(const Property& other) { return *this = other.value_; }

    template <class U>
    requires(!std::same_as<std::remove_cvref_t<U>, Property> &&
             std::assignable_from<T&, U&&>) Property&
    operator=(U&& value) {
        if (value_ == value) return *this;
        value_ = std::forward<U>(value);
        notify_changed(owner_, id_);
        return *this;
    }

    operator const T&() const noexcept { return value_; }
    const T& get() const noexcept { return value_; }

    // For a backend: the user already changed the native widget, so nothing is mirrored back.
    void sync(T value) { value_ = std::move(value); }

    template <class U>
    requires(!std::same_as<U, Property> && requires(const T& t, const U& u) { t == u; }) friend bool
    operator==(const Property& property, const U& other) {
        return property.value_ == other;
    }

  private:
    Control& owner_;
    Prop id_;
    T value_;
};

}  // namespace zephalin::forms
