// The Qt backend's state and its parts, shared by the files that hold each concern: creation
// and the program's life (backend.cpp), the widgets that take input (input.cpp), mirroring the
// model (mirror.cpp), placement, the mouse, fonts, the clipboard and the application's events.
#pragma once

#include <QPoint>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "forms/form.h"
#include "forms/label_press.h"
#include "forms/qt/full_height.h"
#include "forms/qt/qt_backend.h"
#include "platform/key_latch.h"

class QComboBox;
class QFont;
class QLabel;
class QTimer;
class QWidget;

namespace zephalin::qt {

class AppFilter;
class IndicatorStyle;
class DragOutline;
class FormWidget;
class LabelWidget;
class TerminationSignals;

// The form's first installed face; without any, one made small enough for the widest caption.
QFont window_font(const forms::Form& form, double twips_per_unit);

struct Backend::Impl final : forms::Observer {
    Impl(forms::Form& model, platform::KeyLatch& key_latch);
    ~Impl() override;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void changed(forms::Control& control, forms::Prop prop) override;

    void create_widgets();
    QWidget* create_widget(forms::Control& control, QWidget* parent);
    QWidget* create_check_box(forms::CheckBox& model, QWidget* parent);
    QWidget* create_option_button(forms::OptionButton& model, QWidget* parent);
    QWidget* create_combo_box(forms::ComboBox& model, QWidget* parent);
    void order_focus();
    QWidget* first_focus() const;
    QWidget* widget(const forms::Control& control) const;

    void mirror_all(forms::Control& control);
    void mirror(forms::Control& control, forms::Prop prop);
    void mirror_form(forms::Prop prop);
    void mirror_timer(const forms::Timer& timer);
    void mirror_notice();
    void mirror_combo(forms::ComboBox& model, bool list_changed);
    void mirror_list(const forms::ComboBox& model, QComboBox& combo);

    void place(forms::Control& control, QWidget& widget);
    int to_x(std::int32_t twips) const;
    int to_y(std::int32_t twips) const;
    void update_frame_height();

    // The left button on a label, in global coordinates.
    void press(LabelWidget& widget, QPoint pointer);
    void pointer_moved(QPoint pointer);
    void release(LabelWidget& widget, QPoint pointer);

    int run();
    void unload();
    // Unload when the process ends from inside the event loop, without touching the widgets.
    void unload_at_exit();
    // Unload, then the end of the event loop: closing, a termination signal, the session's end.
    void end_program();
    void release_keys();
    void key_changed(std::int32_t virtual_key, bool down);

    forms::Form& form;
    platform::KeyLatch& keys;
    std::unique_ptr<forms::Clipboard> clipboard;
    std::unique_ptr<IndicatorStyle> indicator_style;  // outlives the buttons in window
    FullHeights full_heights;                         // outlives the widgets in window
    // Twips per unit of Qt's widget coordinates.
    double twips_per_unit_x = 15.0;
    double twips_per_unit_y = 15.0;
    std::unique_ptr<FormWidget> window;
    std::unordered_map<const forms::Control*, QWidget*> widgets;  // owned by window
    std::unordered_map<const forms::Control*, QTimer*> timers;    // owned by window
    std::unique_ptr<DragOutline> outline;
    std::unique_ptr<QLabel> notice;  // made for the first notice
    forms::LabelPress label_press;
    std::unique_ptr<AppFilter> app_filter;
    std::unique_ptr<TerminationSignals> termination;
    std::unique_ptr<QObject> running;  // while the event loop runs: how the exit finds this
};

}  // namespace zephalin::qt
