/*
 * Puts the model's controls behind Qt's accessibility interfaces. make_accessible() stores a
 * control's address as a property of its widget; when Qt wants an interface for that widget,
 * interface_for() reads the address back and wraps it in a ControlAccessible, which asks the form
 * afresh for each answer. announce() works the other way, sending an event when there is something
 * new to say. Only raw pointers are kept, so a control must outlive the use of its widget here.
 */
#include "forms/qt/accessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

#include "forms/form.h"
#include "forms/label_press.h"

namespace zephalin::qt {

namespace {

constexpr char kControlProperty[] = "zephalin_control";

QString to_qstring(const std::string& text) {
    return QString::fromStdString(text);
}

// Gives null for an object without the property, as an invalid QVariant converts to a null
// pointer. The cast back is valid because make_accessible() stores the address as a
// forms::Control*, not as a pointer to a derived type.
forms::Control* control_of(const QObject& object) {
    return static_cast<forms::Control*>(object.property(kControlProperty).value<void*>());
}

QAccessible::Role qt_role(forms::Role role) {
    switch (role) {
        case forms::Role::Button:
            return QAccessible::Button;
        case forms::Role::CheckBox:
            return QAccessible::CheckBox;
        case forms::Role::RadioButton:
            return QAccessible::RadioButton;
        case forms::Role::ComboBox:
            return QAccessible::ComboBox;
        case forms::Role::Text:
            return QAccessible::EditableText;  // read only, which its state says
        case forms::Role::StaticText:
            return QAccessible::StaticText;
        case forms::Role::Image:
            return QAccessible::Graphic;
        case forms::Role::Group:
            return QAccessible::Grouping;
        case forms::Role::Window:
            return QAccessible::Window;
        case forms::Role::None:
            break;
    }
    return QAccessible::Client;
}

// The words come from the model each time they are asked for, so a change costs nothing until
// a screen reader asks.
class ControlAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    ControlAccessible(QWidget* widget, forms::Control& control)
        : QAccessibleWidget(widget), control_(control) {}

    QAccessible::Role role() const override { return qt_role(said().role); }

    QString text(QAccessible::Text kind) const override {
        const forms::Accessible now = said();
        switch (kind) {
            case QAccessible::Name:
                return to_qstring(now.name);
            case QAccessible::Description:
                return to_qstring(now.description);
            case QAccessible::Value:
                return to_qstring(now.value);
            default:
                // Other kinds, such as Help, have no counterpart in the model and come from the
                // widget.
                return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override {
        // Starts from what Qt reads off the widget, such as focus and visibility, and adds only
        // what the model knows better.
        QAccessible::State state = QAccessibleWidget::state();
        const forms::Accessible now = said();
        if (now.role == forms::Role::Text) state.readOnly = true;
        if (now.role == forms::Role::Button) state.pressed = now.pressed;
        if (now.role == forms::Role::RadioButton) {
            state.checkable = true;
            state.checked = forms::ticked(control_);
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // Qt reaches the text methods below only through this cast, so a control with another role
        // does not appear to hold text, although the class implements them for every control.
        if (type == QAccessible::TextInterface && said().role == forms::Role::Text)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        const forms::Role role = said().role;
        // Put ahead of the base class's actions, which for a focusable widget include setting the
        // focus.
        if (role == forms::Role::Button || role == forms::Role::RadioButton)
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override {
        if (name != pressAction()) return QAccessibleWidget::doAction(name);
        // A label goes the way of a key press, so in drag mode it is dropped on itself instead of
        // clicked. A native button is clicked through Qt, so its own toggling and signals run as
        // for a user's click.
        if (control_.kind() == forms::Kind::Label)
            forms::activate(static_cast<forms::Label&>(control_));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget()))
            button->click();
    }

    // A row's text, read only: no caret, no selection.
    QString text(int start, int end) const override {
        const QString all = to_qstring(said().value);
        // A negative or too large end means the end of the text. With "Hello", (1, -1) gives
        // "ello", (2, 4) gives "ll" and (5, 5) gives an empty string.
        if (end < 0 || end > all.size()) end = static_cast<int>(all.size());
        return start < 0 || start >= end ? QString() : all.mid(start, end - start);
    }
    // Counts QString's UTF-16 units, as the offsets in text() do, not the UTF-8 bytes of the
    // model's string: "é" is one here but two bytes there.
    int characterCount() const override {
        return static_cast<int>(to_qstring(said().value).size());
    }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

  private:
    forms::Accessible said() const { return control_.form().accessible(control_); }

    forms::Control& control_;
};

// Qt's own interfaces for the name box and the check box fit them; the rest are the program's.
QAccessibleInterface* interface_for(const QString&, QObject* object) {
    // Null makes Qt go on to its other factories and so to its own interfaces. The widget check
    // also makes the static_cast below valid.
    if (!object || !object->isWidgetType()) return nullptr;
    forms::Control* control = control_of(*object);
    if (!control || control->kind() == forms::Kind::ComboBox ||
        control->kind() == forms::Kind::CheckBox)
        return nullptr;
    // Qt takes ownership of the returned interface and deletes it.
    return new ControlAccessible(static_cast<QWidget*>(object), *control);
}

}  // namespace

void install_accessibility() {
    // The initializer of a static local runs on the first call only, so later calls do nothing.
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(interface_for);
        return true;
    }();
}

void make_accessible(QWidget& widget, forms::Control& control) {
    widget.setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(&control)));
    // Qt's own interface serves this box and does not ask the model, so the widget itself has to
    // carry the name.
    if (control.kind() == forms::Kind::ComboBox)
        widget.setAccessibleName(to_qstring(control.form().accessible(control).name));
}

void announce(QWidget& widget, const forms::Control& control) {
    if (!QAccessible::isActive()) return;
    const forms::Accessible now = control.form().accessible(control);
    // A text's event carries the new words itself: the whole value, put in at offset 0 in place of
    // nothing. A name change carries none, so the reader asks for the name and text() answers from
    // the model.
    if (now.role == forms::Role::Text) {
        QAccessibleTextUpdateEvent event(&widget, 0, QString(), to_qstring(now.value));
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleEvent event(&widget, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace zephalin::qt
