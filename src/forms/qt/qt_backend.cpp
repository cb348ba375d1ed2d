#include "forms/qt/qt_backend.h"

#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/font_fit.h"
#include "forms/qt/icon.h"
#include "forms/qt/indicator_style.h"
#include "forms/qt/qt_widgets.h"
#include "forms/qt/termination.h"
#include "forms/twips.h"

namespace zephalin::qt {

namespace {

constexpr std::int32_t kVirtualAlt = 18;
constexpr std::int32_t kVirtualEscape = 27;

// The backend whose event loop is running; the exit handler has no other way to find it.
Backend* g_running = nullptr;

class QtClipboard final : public forms::Clipboard {
  public:
    void Clear() override { QGuiApplication::clipboard()->clear(QClipboard::Clipboard); }

    // Qt keeps the CLIPBOARD selection and serves it to other clients while the program runs.
    bool SetText(std::string_view text) override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                           QClipboard::Clipboard);
        return clipboard->ownsClipboard();
    }
};

// The model knows two system colours: the window background and the window text, which a
// desktop's palette calls Base and Text.
forms::Color system_color(forms::Color color) {
    const QPalette palette = QGuiApplication::palette();
    const QColor resolved =
        palette.color(color == forms::kSystemWindowText ? QPalette::Text : QPalette::Base);
    return forms::rgb(resolved.red(), resolved.green(), resolved.blue());
}

// The form's first installed face; without any, fontconfig's choice, made small enough for the
// form's widest caption: the label's border takes a pixel on each side.
QFont window_font(const forms::Form& form, double twips_per_unit) {
    QFont font;
    QStringList families;
    for (const std::string& name : form.FontNames.get()) families << QString::fromStdString(name);
    font.setFamilies(families);
    font.setPointSizeF(form.FontSize);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    const QStringList installed = QFontDatabase::families();
    const bool listed_face = std::any_of(
        families.begin(), families.end(),
        [&](const QString& face) { return installed.contains(face, Qt::CaseInsensitive); });
    if (listed_face || form.FontFitWidth <= 0) return font;
    const QString caption = QString::fromStdString(form.FontFitCaption);
    const int room = forms::caption_room(form.FontFitWidth, twips_per_unit);
    font.setPointSizeF(forms::fitted_font_size(form.FontSize, [&](double points) {
        QFont sized = font;
        sized.setPointSizeF(points);
        return QFontMetricsF(sized).horizontalAdvance(caption) <= room;
    }));
    return font;
}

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

// Buttons fill with the Button colour; the model's back colour is set as Window.
void fill_with_window_color(QWidget& widget) {
    widget.setBackgroundRole(QPalette::Window);
    widget.setAutoFillBackground(true);
}

// A text caret blinks for a while after the last key, click or focus change and then stays
// lit, as GTK's do: each blink repaints its box and flushes it to the X server, which was a
// third of what an idle window cost.
class CaretRest {
  public:
    CaretRest() : flash_time_(QApplication::cursorFlashTime()) {
        rest_.setSingleShot(true);
        rest_.setInterval(std::chrono::seconds(10));
        QObject::connect(&rest_, &QTimer::timeout, &rest_,
                         [] { QApplication::setCursorFlashTime(0); });
        rest_.start();
    }
    ~CaretRest() { QApplication::setCursorFlashTime(flash_time_); }
    CaretRest(const CaretRest&) = delete;
    CaretRest& operator=(const CaretRest&) = delete;

    void wake() {
        if (QApplication::cursorFlashTime() != flash_time_)
            QApplication::setCursorFlashTime(flash_time_);
        rest_.start();
    }

  private:
    int flash_time_;
    QTimer rest_;
};

}  // namespace

// Key state for the platform, the caret's rest, and the window's end when something else
// destroys it (Qt itself does not treat that as a close).
class AppFilter final : public QObject, public QAbstractNativeEventFilter {
  public:
    AppFilter(Backend& backend, WId window) : backend_(backend), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::FocusIn)
            caret_.wake();
        const bool press = type == QEvent::KeyPress;
        // A key event reaches the window and then each widget on its way: count it once.
        if ((!press && type != QEvent::KeyRelease) || !watched->isWidgetType()) return false;
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (key.isAutoRepeat()) return false;
        if (key.key() == Qt::Key_Alt) backend_.key_changed(kVirtualAlt, press);
        if (key.key() == Qt::Key_Escape) backend_.key_changed(kVirtualEscape, press);
        return false;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
            reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window_)
            backend_.end_program();
        return false;
    }

  private:
    Backend& backend_;
    WId window_;
    CaretRest caret_;
};

Backend::Backend(forms::Form& form, platform::KeyLatch& keys)
    : form_(form),
      keys_(keys),
      clipboard_(std::make_unique<QtClipboard>()),
      indicator_style_(std::make_unique<IndicatorStyle>()) {
    QApplication::setQuitOnLastWindowClosed(false);

    window_ = std::make_unique<FormWidget>(*this);
    window_->setWindowIcon(window_icon());
    window_->setAutoFillBackground(true);
    // Widgets are laid out in Qt's device-independent units; the model's pixels (the picture
    // buffers filled from the screen) are device pixels.
    const QScreen* screen = window_->screen();
    twips_per_unit_x_ = forms::twips_per_pixel(screen->logicalDotsPerInchX());
    twips_per_unit_y_ = forms::twips_per_pixel(screen->logicalDotsPerInchY());
    // Measured in the units it is laid out in.
    QApplication::setFont(window_font(form_, twips_per_unit_x_));
    // Qt tells the window of the new face only from its event loop: the controls made before
    // then would take the old one, and a field lays its text out in it as it is made.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
    const double device_pixel_ratio = screen->devicePixelRatio();
    form_.attach(this, clipboard_.get(), window_->winId(), twips_per_unit_x_ / device_pixel_ratio,
                 twips_per_unit_y_ / device_pixel_ratio, system_color);

    mirror_all(form_);
    create_widgets();
    order_focus();
    if (QWidget* first = first_focus()) first->setFocus(Qt::OtherFocusReason);
    outline_ = std::make_unique<DragOutline>();

    app_filter_ = std::make_unique<AppFilter>(*this, window_->winId());
    qApp->installEventFilter(app_filter_.get());
    qApp->installNativeEventFilter(app_filter_.get());
    signals_ = std::make_unique<TerminationSignals>([this] { end_program(); });
    // A session that really ends says so after its save request (Qt then quits), so the save
    // request alone, which a checkpoint also makes, ends nothing.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window_.get(), [this] { unload(); });
}

Backend::~Backend() {
    form_.detach();
    qApp->removeNativeEventFilter(app_filter_.get());
    qApp->removeEventFilter(app_filter_.get());
}

void Backend::create_widgets() {
    for (forms::Control* control : form_.controls()) {
        QWidget* parent = window_.get();
        if (const auto container = widgets_.find(control->container()); container != widgets_.end())
            parent = container->second;
        if (control->kind() == forms::Kind::Timer) {
            auto& timer = static_cast<forms::Timer&>(*control);
            auto* native = new QTimer(window_.get());
            QObject::connect(native, &QTimer::timeout, native, [&timer] { timer.raise_timer(); });
            timers_.emplace(control, native);
        } else if (QWidget* widget = create_widget(*control, parent)) {
            widgets_.emplace(control, widget);
        }
        mirror_all(*control);
    }
}

QWidget* Backend::create_widget(forms::Control& control, QWidget* parent) {
    switch (control.kind()) {
        case forms::Kind::Label:
            return new LabelWidget(*this, static_cast<forms::Label&>(control), parent);
        case forms::Kind::Frame:
            return new QWidget(parent);
        case forms::Kind::Shape:
            return new ShapeWidget(static_cast<forms::Shape&>(control), parent);
        case forms::Kind::Line:
            return new LineWidget(static_cast<forms::Line&>(control), parent);
        case forms::Kind::Image:
            return new ImageWidget(static_cast<forms::Image&>(control), parent);
        case forms::Kind::CheckBox: {
            auto& model = static_cast<forms::CheckBox&>(control);
            auto* box = new QCheckBox(parent);
            box->setStyle(indicator_style_.get());
            fill_with_window_color(*box);
            QObject::connect(box, &QCheckBox::clicked, box, [this, &model](bool checked) {
                forms::guarded([&model, checked] { model.user_set(checked ? 1 : 0); });
                mirror(model, forms::Prop::Value);
            });
            return box;
        }
        case forms::Kind::OptionButton: {
            auto& model = static_cast<forms::OptionButton&>(control);
            auto* button = new QRadioButton(parent);
            button->setStyle(indicator_style_.get());
            fill_with_window_color(*button);
            // The model clears the others of the container; Qt would also let a click clear
            // the chosen one, so the button shows the model's value after every click.
            button->setAutoExclusive(false);
            QObject::connect(button, &QRadioButton::clicked, button, [this, &model] {
                forms::guarded([&model] { model.user_choose(); });
                mirror(model, forms::Prop::Value);
            });
            return button;
        }
        case forms::Kind::ComboBox: {
            auto& model = static_cast<forms::ComboBox&>(control);
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            // The model places the box; sizing it to its widest item would measure every
            // saved palette's name when the window first shows.
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            // Its list lays out one line of text per item, not every item's own.
            if (auto* list = qobject_cast<QListView*>(combo->view()))
                list->setUniformItemSizes(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setCompleter(nullptr);
            // Only a pick from the list chooses an item: typing a listed name and pressing
            // Enter or leaving the field must not load it.
            QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
            QObject::connect(combo, &QComboBox::activated, combo, [this, &model](int index) {
                forms::guarded([&model, index] { model.user_choose(index); });
                mirror_combo(model, false);
            });
            QObject::connect(
                combo->lineEdit(), &QLineEdit::textEdited, combo,
                [this, &model](const QString& text) {
                    forms::guarded([&model, &text] { model.user_typed(text.toStdString()); });
                });
            return combo;
        }
        case forms::Kind::Form:
        case forms::Kind::PictureBox:  // an off-screen buffer
        case forms::Kind::Timer:
            return nullptr;
    }
    return nullptr;
}

void Backend::order_focus() {
    QWidget* previous = nullptr;
    for (const forms::Control* control : form_.TabOrder.get()) {
        const auto found = widgets_.find(control);
        if (found == widgets_.end()) continue;
        if (previous) QWidget::setTabOrder(previous, found->second);
        previous = found->second;
    }
}

QWidget* Backend::first_focus() const {
    for (const forms::Control* control : form_.TabOrder.get())
        if (const auto found = widgets_.find(control); found != widgets_.end())
            return found->second;
    return nullptr;
}

void Backend::changed(forms::Control& control, forms::Prop prop) {
    mirror(control, prop);
}

void Backend::mirror_all(forms::Control& control) {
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

void Backend::mirror(forms::Control& control, forms::Prop prop) {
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
    const auto found = widgets_.find(&control);
    if (found == widgets_.end()) return;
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
                set_colors(button, form_, model.BackColor, model.ForeColor.get());
            if (prop == forms::Prop::Value) button.setChecked(forms::ticked(control));
            return;
        }
        case forms::Kind::ComboBox: {
            auto& model = static_cast<forms::ComboBox&>(control);
            auto& combo = static_cast<QComboBox&>(widget);
            if (prop == forms::Prop::Text || prop == forms::Prop::List ||
                prop == forms::Prop::ListIndex)
                mirror_combo(model, prop == forms::Prop::List);
            if (prop == forms::Prop::ToolTipText) combo.setToolTip(to_qstring(model.ToolTipText));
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
void Backend::mirror_form(forms::Prop prop) {
    switch (prop) {
        case forms::Prop::Caption:
            window_->setWindowTitle(to_qstring(form_.Caption));
            return;
        case forms::Prop::BackColor:
            set_colors(*window_, form_, form_.BackColor, {});
            return;
        case forms::Prop::Width:
        case forms::Prop::Height: {
            const QSize size(to_x(form_.Width), to_y(form_.inner_height()));
            // A window manager snaps a size to the base size and whole resize increments, which
            // Qt makes 2 pixels at 144 dpi: from a base at the fixed size nothing snaps.
            window_->setBaseSize(size);
            window_->setFixedSize(size);
            return;
        }
        case forms::Prop::Visible:
            window_->setVisible(form_.Visible);
            return;
        case forms::Prop::Font:
            QApplication::setFont(window_font(form_, twips_per_unit_x_));
            return;
        case forms::Prop::TabOrder:
            order_focus();
            return;
        default:
            return;
    }
}

void Backend::mirror_timer(const forms::Timer& timer) {
    QTimer& native = *timers_.at(&timer);
    const int interval = std::max(0, static_cast<int>(timer.Interval));
    // Setting the interval restarts a running timer, so only a change does it.
    if (native.interval() != interval) native.setInterval(interval);
    const bool running = form_.ticking(timer);
    if (running && !native.isActive()) native.start();
    if (!running) native.stop();
}

void Backend::mirror_combo(forms::ComboBox& model, bool list_changed) {
    auto& combo = static_cast<QComboBox&>(*widgets_.at(&model));
    const QSignalBlocker block_combo(combo);
    const QSignalBlocker block_field(combo.lineEdit());
    if (list_changed) mirror_list(model, combo);
    if (combo.currentIndex() != model.ListIndex()) combo.setCurrentIndex(model.ListIndex());
    const QString text = to_qstring(model.Text);
    if (combo.currentText() != text) combo.setEditText(text);
}

// Only the items the model's last change touched: a Save in a list of thousands is one insert.
void Backend::mirror_list(const forms::ComboBox& model, QComboBox& combo) {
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

void Backend::place(forms::Control& control, QWidget& widget) {
    if (control.kind() == forms::Kind::Line) {
        const QPoint from(to_x(control.Left), to_y(control.Top));
        const QPoint to(to_x(control.Left + control.Width), to_y(control.Top + control.Height));
        const QRect box = QRect(from, to).normalized();
        widget.setGeometry(box);
        static_cast<LineWidget&>(widget).set_ends(from - box.topLeft(), to - box.topLeft());
        return;
    }
    const forms::PixelRect edges =
        forms::to_pixels(control.Left, control.Top, control.Width, control.Height,
                         twips_per_unit_x_, twips_per_unit_y_);
    widget.setGeometry(edges.left, edges.top, edges.width(), edges.height());
}

int Backend::to_x(std::int32_t twips) const {
    return forms::to_pixels(twips, twips_per_unit_x_);
}

int Backend::to_y(std::int32_t twips) const {
    return forms::to_pixels(twips, twips_per_unit_y_);
}

bool Backend::show_window(std::uintptr_t window) {
    if (window != window_->winId()) return false;
    // Unload takes the window out of the top-most band, which must not bring it back.
    if (!form_.unloaded()) window_->show();
    return true;
}

QWidget* Backend::widget(const forms::Control& control) const {
    const auto found = widgets_.find(&control);
    return found == widgets_.end() ? nullptr : found->second;
}

int Backend::run() {
    form_.load();
    [[maybe_unused]] static const bool exit_handler = std::atexit(&Backend::unload_at_exit) == 0;
    g_running = this;
    const int status = QApplication::exec();
    g_running = nullptr;
    unload();
    return status;
}

// Qt ends the process with exit() from inside its event loop when its X connection breaks (the
// server is gone, or the window's client was killed): Unload still runs on the way out, without
// touching Qt's widgets, which may already be torn down.
void Backend::unload_at_exit() {
    Backend* const backend = std::exchange(g_running, nullptr);
    if (!backend || backend->form_.unloaded()) return;
    backend->form_.detach();
    backend->form_.unload();
}

void Backend::unload() {
    if (form_.unloaded()) return;
    press_.cancel();
    outline_->hide();
    form_.unload();
}

void Backend::end_program() {
    unload();
    QCoreApplication::quit();
}

void Backend::key_changed(std::int32_t virtual_key, bool down) {
    keys_.key_changed(virtual_key, down);
}

void Backend::release_keys() {
    keys_.forget();
}

void Backend::update_frame_height() {
    if (!window_ || !window_->windowHandle()) return;
    const QMargins margins = window_->windowHandle()->frameMargins();
    const std::int32_t twips = forms::to_twips(margins.top() + margins.bottom(), twips_per_unit_y_);
    if (twips != form_.frame_height())
        forms::guarded([this, twips] { form_.set_frame_height(twips); });
}

namespace {

forms::PixelPoint to_point(QPoint point) {
    return {point.x(), point.y()};
}

QRect to_qrect(const forms::PixelRect& rect) {
    return QRect(rect.left, rect.top, rect.width(), rect.height());
}

}  // namespace

void Backend::press(LabelWidget& widget, QPoint pointer) {
    const QPoint corner = widget.mapToGlobal(QPoint(0, 0));
    press_.press(
        widget.label(),
        {corner.x(), corner.y(), corner.x() + widget.width(), corner.y() + widget.height()},
        to_point(pointer));
    pointer_moved(pointer);
}

void Backend::pointer_moved(QPoint pointer) {
    if (const auto outline = press_.outline(to_point(pointer)))
        outline_->show_at(to_qrect(*outline));
}

void Backend::release(LabelWidget& widget, QPoint pointer) {
    if (press_.label() != &widget.label()) return;
    forms::Label* under = nullptr;
    if (press_.dragging()) {
        // Hidden first, so that the outline is not what lies under the pointer.
        outline_->hide();
        if (auto* target = dynamic_cast<LabelWidget*>(QApplication::widgetAt(pointer)))
            under = &target->label();
    }
    press_.release(to_point(pointer), under);
}

}  // namespace zephalin::qt
