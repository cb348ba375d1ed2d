// The Qt backend of the forms model: one native widget per control, mirroring every change of
// the model, and the user's input fed back into it.
#pragma once

#include <QPoint>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "forms/form.h"
#include "forms/label_press.h"
#include "platform/key_latch.h"

class QComboBox;
class QTimer;
class QWidget;

namespace zephalin::qt {

class AppFilter;
class IndicatorStyle;
class DragOutline;
class FormWidget;
class LabelWidget;
class TerminationSignals;

class Backend final : public forms::Observer {
  public:
    // Needs a QApplication. Builds the window and its widgets from the form and attaches to it;
    // tells `keys` of Alt (18) and Esc (27) as the window sees them go down or up.
    Backend(forms::Form& form, platform::KeyLatch& keys);
    ~Backend() override;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // Shows the window when it is this backend's: Qt must map its own windows.
    bool show_window(std::uintptr_t window);
    // The widget that shows a control, for what the model does not carry (a tooltip); null
    // before the window is built.
    QWidget* widget(const forms::Control& control) const;
    // Raises Load, which shows the window, runs until the program ends and gives its exit status.
    int run();

    void changed(forms::Control& control, forms::Prop prop) override;

    // For the widgets.
    // The left button on a label, in global coordinates.
    void press(LabelWidget& widget, QPoint pointer);
    void pointer_moved(QPoint pointer);
    void release(LabelWidget& widget, QPoint pointer);
    // Unload, then the end of the event loop: closing, a termination signal, the session's end.
    void end_program();
    void release_keys();
    void key_changed(std::int32_t virtual_key, bool down);
    void update_frame_height();

  private:
    void create_widgets();
    void order_focus();
    QWidget* first_focus() const;
    QWidget* create_widget(forms::Control& control, QWidget* parent);
    void mirror_all(forms::Control& control);
    void mirror(forms::Control& control, forms::Prop prop);
    void mirror_form(forms::Prop prop);
    void mirror_timer(const forms::Timer& timer);
    void mirror_combo(forms::ComboBox& combo, bool list_changed);
    void mirror_list(const forms::ComboBox& model, QComboBox& combo);
    void place(forms::Control& control, QWidget& widget);
    void unload();
    static void unload_at_exit();
    int to_x(std::int32_t twips) const;
    int to_y(std::int32_t twips) const;

    forms::Form& form_;
    platform::KeyLatch& keys_;
    std::unique_ptr<forms::Clipboard> clipboard_;
    std::unique_ptr<IndicatorStyle> indicator_style_;  // outlives the buttons in window_
    // Twips per unit of Qt's widget coordinates.
    double twips_per_unit_x_ = 15.0;
    double twips_per_unit_y_ = 15.0;
    std::unique_ptr<FormWidget> window_;
    std::unordered_map<const forms::Control*, QWidget*> widgets_;  // owned by window_
    std::unordered_map<const forms::Control*, QTimer*> timers_;    // owned by window_
    std::unique_ptr<DragOutline> outline_;
    forms::LabelPress press_;
    std::unique_ptr<AppFilter> app_filter_;
    std::unique_ptr<TerminationSignals> signals_;
};

}  // namespace zephalin::qt
