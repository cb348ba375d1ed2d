// The model's changes carried to the widgets.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

#include "forms/qt/accessible.h"
#include "forms/qt/backend_impl.h"
#include "forms/qt/qt_widgets.h"

namespace zephalin::qt {

namespace {

QString to_qstring(const std::string& text) {
    return QString::fromStdString(text);
}

void set_colors(QWidget& widget, const forms::Form& form, forms::Color back,
                std::optional<forms::Color> fore) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, to_qcolor(form.resolve(back)));
    if (fore) palette.setColor(QPalette::WindowText, to_qcolor(form.resolve(*fore)));
    widget.setPalette(palette);
}

}  // namespace

void Backend::Impl::changed(forms::Control& control, forms::Prop prop) {
    mirror(control, prop);
}

void Backend::Impl::mirror_all(forms::Control& control) {
    static constexpr forms::Prop kShown[] = {
        forms::Prop::Left,      forms::Prop::Caption,  forms::Prop::BackColor,
        forms::Prop::ForeColor, forms::Prop::Value,    forms::Prop::List,
        forms::Prop::Picture,   forms::Prop::Interval, forms::Prop::Visible};
    for (const forms::Prop prop : kShown) {
        // The window shows when Load places it, not when it is built.
        if (control.kind() == forms::Kind::Form && prop == forms::Prop::Visible) continue;
        mirror(control, prop);
    }
    if (control.kind() == forms::Kind::Form) mirror_form(forms::Prop::Height);
}

void Backend::Impl::mirror(forms::Control& control, forms::Prop prop) {
    switch (control.kind()) {
        case forms::Kind::Form:
            mirror_form(prop);
            return;
        case forms::Kind::Timer:
            if (prop == forms::Prop::Interval || prop == forms::Prop::Enabled)
                mirror_timer(static_cast<forms::Timer&>(control));
            return;
        case forms::Kind::PictureBox:
            return;
        default:
            break;
    }
    const auto found = widgets.find(&control);
    if (found == widgets.end()) return;
    QWidget& widget = *found->second;
    switch (prop) {
        case forms::Prop::Left:
        case forms::Prop::Top:
        case forms::Prop::Width:
        case forms::Prop::Height:
            place(control, widget);
            return;
        case forms::Prop::Visible:
            widget.setVisible(control.Visible);
            return;
        case forms::Prop::Announce:
            announce(widget, control);
            return;
        default:
            break;
    }
    switch (control.kind()) {
        case forms::Kind::Label:
        case forms::Kind::Shape:
            // Not for a tag or the drag mode: the rows' tags change on nearly every tick, also
            // while Hold keeps what the rows show.
            if (prop == forms::Prop::Caption || prop == forms::Prop::BackColor ||
                prop == forms::Prop::ForeColor)
                widget.update();
            return;
        case forms::Kind::CheckBox:
        case forms::Kind::OptionButton: {
            auto& model = static_cast<forms::CaptionedControl&>(control);
            auto& button = static_cast<QAbstractButton&>(widget);
            if (prop == forms::Prop::Caption) button.setText(to_qstring(model.Caption));
            if (prop == forms::Prop::BackColor || prop == forms::Prop::ForeColor)
                set_colors(button, form, model.BackColor, model.ForeColor.get());
            if (prop == forms::Prop::Value) button.setChecked(forms::ticked(control));
            return;
        }
        case forms::Kind::ComboBox: {
            auto& model = static_cast<forms::ComboBox&>(control);
            auto& combo = static_cast<QComboBox&>(widget);
            if (prop == forms::Prop::Text || prop == forms::Prop::List ||
                prop == forms::Prop::ListIndex)
                mirror_combo(model, prop == forms::Prop::List);
            if (prop == forms::Prop::Selection) {
                combo.setFocus(Qt::OtherFocusReason);
                combo.lineEdit()->selectAll();
            }
            return;
        }
        case forms::Kind::Image:
            if (prop == forms::Prop::Picture)
                static_cast<ImageWidget&>(widget).set_picture(
                    static_cast<forms::Image&>(control).shown());
            return;
        default:
            return;
    }
}

// Left and Top of the window are not mirrored: the window manager places the window.
void Backend::Impl::mirror_form(forms::Prop prop) {
    switch (prop) {
        case forms::Prop::Caption:
            window->setWindowTitle(to_qstring(form.Caption));
            return;
        case forms::Prop::BackColor:
            set_colors(*window, form, form.BackColor, {});
            return;
        case forms::Prop::Width:
        case forms::Prop::Height: {
            const QSize size(to_x(form.Width), to_y(form.inner_height()));
            // A window manager snaps a size to the base size and whole resize increments, which
            // Qt makes 2 pixels at 144 dpi: from a base at the fixed size nothing snaps.
            window->setBaseSize(size);
            window->setFixedSize(size);
            return;
        }
        case forms::Prop::Visible:
            window->setVisible(form.Visible);
            return;
        case forms::Prop::Font:
            QApplication::setFont(window_font(form, twips_per_unit_x));
            return;
        case forms::Prop::TabOrder:
            order_focus();
            return;
        case forms::Prop::Notice:
            mirror_notice();
            return;
        default:
            return;
    }
}

// A tip of the desktop's look just above the control, there whatever the pointer does, until the
// model takes it away. Above: below the name box it would hide the swatches that were kept.
void Backend::Impl::mirror_notice() {
    const forms::Control* beside = form.notice_beside();
    QWidget* anchor = beside ? widget(*beside) : nullptr;
    if (form.notice().empty() || !anchor) {
        if (notice) notice->hide();
        return;
    }
    if (!notice) {
        notice = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        notice->setForegroundRole(QPalette::ToolTipText);
        notice->setBackgroundRole(QPalette::ToolTipBase);
        notice->setAutoFillBackground(true);
        notice->setFrameStyle(QFrame::Box | QFrame::Plain);
        notice->setMargin(4);
    }
    notice->setText(to_qstring(form.notice()));
    notice->adjustSize();
    notice->move(anchor->mapToGlobal(QPoint(0, -notice->height())));
    notice->show();
    notice->raise();
}

void Backend::Impl::mirror_timer(const forms::Timer& timer) {
    QTimer& native = *timers.at(&timer);
    const int interval = std::max(0, static_cast<int>(timer.Interval));
    // Setting the interval restarts a running timer, so only a change does it.
    if (native.interval() != interval) native.setInterval(interval);
    const bool ticking = form.ticking(timer);
    if (ticking && !native.isActive()) native.start();
    if (!ticking) native.stop();
}

void Backend::Impl::mirror_combo(forms::ComboBox& model, bool list_changed) {
    auto& combo = static_cast<QComboBox&>(*widgets.at(&model));
    const QSignalBlocker block_combo(combo);
    const QSignalBlocker block_field(combo.lineEdit());
    if (list_changed) mirror_list(model, combo);
    if (combo.currentIndex() != model.ListIndex()) combo.setCurrentIndex(model.ListIndex());
    const QString text = to_qstring(model.Text);
    if (combo.currentText() != text) combo.setEditText(text);
}

// Only the items the model's last change touched: a Save in a list of thousands is one insert.
void Backend::Impl::mirror_list(const forms::ComboBox& model, QComboBox& combo) {
    forms::ComboBox::ListSplice splice = model.last_list_change();
    if (combo.count() != model.ListCount() - splice.inserted + splice.removed)
        splice = {0, combo.count(), model.ListCount()};
    if (splice.removed == combo.count())
        combo.clear();
    else if (splice.removed > 0)
        combo.model()->removeRows(splice.first, splice.removed);
    if (splice.inserted == 0) return;
    QStringList inserted;
    inserted.reserve(splice.inserted);
    const auto& items = model.items();
    for (int i = splice.first; i < splice.first + splice.inserted; ++i)
        inserted.push_back(to_qstring(items[static_cast<std::size_t>(i)]));
    combo.insertItems(splice.first, inserted);
}

}  // namespace zephalin::qt
