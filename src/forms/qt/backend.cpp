// Creating the window and its widgets from the model, the program's life, and the backend's
// own calls.
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <cstdlib>

#include "forms/qt/accessible.h"
#include "forms/qt/app_filter.h"
#include "forms/qt/backend_impl.h"
#include "forms/qt/clipboard.h"
#include "forms/qt/icon.h"
#include "forms/qt/indicator_style.h"
#include "forms/qt/qt_widgets.h"
#include "forms/qt/termination.h"
#include "forms/twips.h"

namespace zephalin::qt {

namespace {

// The model knows two system colours: the window background and the window text, which a
// desktop's palette calls Base and Text.
forms::Color system_color(forms::Color color) {
    const QPalette palette = QGuiApplication::palette();
    const QColor resolved =
        palette.color(color == forms::kSystemWindowText ? QPalette::Text : QPalette::Base);
    return forms::rgb(resolved.red(), resolved.green(), resolved.blue());
}

// Qt ends the process with exit() from inside its event loop when its X connection breaks (the
// server is gone, or the window's client was killed). The exit handler finds the backend whose
// loop runs through the application object, which stays until the process ends.
constexpr char kRunningName[] = "zephalin-running-backend";

class Running final : public QObject {
  public:
    explicit Running(Backend::Impl& backend)
        : QObject(QCoreApplication::instance()), impl(backend) {
        setObjectName(kRunningName);
    }
    Backend::Impl& impl;
};

void unload_running_at_exit() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    auto* running = dynamic_cast<Running*>(
        application->findChild<QObject*>(kRunningName, Qt::FindDirectChildrenOnly));
    if (running) running->impl.unload_at_exit();
}

}  // namespace

Backend::Impl::Impl(forms::Form& model, platform::KeyLatch& key_latch)
    : form(model),
      keys(key_latch),
      clipboard(std::make_unique<QtClipboard>()),
      indicator_style(std::make_unique<IndicatorStyle>()) {
    QApplication::setQuitOnLastWindowClosed(false);

    window = std::make_unique<FormWidget>(*this);
    window->setWindowIcon(window_icon());
    window->setAutoFillBackground(true);
    // Widgets are laid out in Qt's device-independent units; the model's pixels (the picture
    // buffers filled from the screen) are device pixels.
    const QScreen* screen = window->screen();
    twips_per_unit_x = forms::twips_per_pixel(screen->logicalDotsPerInchX());
    twips_per_unit_y = forms::twips_per_pixel(screen->logicalDotsPerInchY());
    // Measured in the units it is laid out in.
    QApplication::setFont(window_font(form, twips_per_unit_x));
    // Qt tells the window of the new face only from its event loop: the controls made before
    // then would take the old one, and a field lays its text out in it as it is made.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
    const double device_pixel_ratio = screen->devicePixelRatio();
    form.attach(this, clipboard.get(), window->winId(), twips_per_unit_x / device_pixel_ratio,
                twips_per_unit_y / device_pixel_ratio, system_color);

    mirror_all(form);
    install_accessibility();
    make_accessible(*window, form);
    create_widgets();
    order_focus();
    if (QWidget* first = first_focus()) first->setFocus(Qt::OtherFocusReason);
    outline = std::make_unique<DragOutline>();

    app_filter = std::make_unique<AppFilter>(*this, window->winId());
    qApp->installEventFilter(app_filter.get());
    qApp->installNativeEventFilter(app_filter.get());
    termination = std::make_unique<TerminationSignals>([this] { end_program(); });
    // A session that really ends says so after its save request (Qt then quits), so the save
    // request alone, which a checkpoint also makes, ends nothing.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window.get(), [this] { unload(); });
}

Backend::Impl::~Impl() {
    form.detach();
    qApp->removeNativeEventFilter(app_filter.get());
    qApp->removeEventFilter(app_filter.get());
}

void Backend::Impl::create_widgets() {
    for (forms::Control* control : form.controls()) {
        QWidget* parent = window.get();
        if (const auto container = widgets.find(control->container()); container != widgets.end())
            parent = container->second;
        if (control->kind() == forms::Kind::Timer) {
            auto& timer = static_cast<forms::Timer&>(*control);
            auto* native = new QTimer(window.get());
            QObject::connect(native, &QTimer::timeout, native, [&timer] { timer.raise_timer(); });
            timers.emplace(control, native);
        } else if (QWidget* widget = create_widget(*control, parent)) {
            widgets.emplace(control, widget);
            make_accessible(*widget, *control);
        }
        mirror_all(*control);
    }
}

QWidget* Backend::Impl::create_widget(forms::Control& control, QWidget* parent) {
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
        case forms::Kind::CheckBox:
            return create_check_box(static_cast<forms::CheckBox&>(control), parent);
        case forms::Kind::OptionButton:
            return create_option_button(static_cast<forms::OptionButton&>(control), parent);
        case forms::Kind::ComboBox:
            return create_combo_box(static_cast<forms::ComboBox&>(control), parent);
        case forms::Kind::Form:
        case forms::Kind::PictureBox:  // an off-screen buffer
        case forms::Kind::Timer:
            return nullptr;
    }
    return nullptr;
}

void Backend::Impl::order_focus() {
    QWidget* previous = nullptr;
    for (const forms::Control* control : form.TabOrder.get()) {
        const auto found = widgets.find(control);
        if (found == widgets.end()) continue;
        // A click leaves the focus where it is: only Tab brings it to a label.
        if (control->kind() == forms::Kind::Label) found->second->setFocusPolicy(Qt::TabFocus);
        if (previous) QWidget::setTabOrder(previous, found->second);
        previous = found->second;
    }
}

QWidget* Backend::Impl::first_focus() const {
    for (const forms::Control* control : form.TabOrder.get())
        if (const auto found = widgets.find(control); found != widgets.end()) return found->second;
    return nullptr;
}

QWidget* Backend::Impl::widget(const forms::Control& control) const {
    const auto found = widgets.find(&control);
    return found == widgets.end() ? nullptr : found->second;
}

int Backend::Impl::run() {
    form.load();
    [[maybe_unused]] static const bool exit_handler = std::atexit(&unload_running_at_exit) == 0;
    running = std::make_unique<Running>(*this);
    const int status = QApplication::exec();
    running.reset();
    unload();
    return status;
}

// On the way out of exit(): Qt's widgets may already be torn down.
void Backend::Impl::unload_at_exit() {
    if (form.unloaded()) return;
    form.detach();
    form.unload();
}

void Backend::Impl::unload() {
    if (form.unloaded()) return;
    label_press.cancel();
    outline->hide();
    form.unload();
}

void Backend::Impl::end_program() {
    unload();
    QCoreApplication::quit();
}

void Backend::Impl::key_changed(std::int32_t virtual_key, bool down) {
    keys.key_changed(virtual_key, down);
}

void Backend::Impl::release_keys() {
    keys.forget();
}

Backend::Backend(forms::Form& form, platform::KeyLatch& keys)
    : impl_(std::make_unique<Impl>(form, keys)) {}

Backend::~Backend() = default;

bool Backend::show_window(std::uintptr_t window) {
    if (window != impl_->window->winId()) return false;
    // Unload takes the window out of the top-most band, which must not bring it back.
    if (!impl_->form.unloaded()) impl_->window->show();
    return true;
}

QWidget* Backend::widget(const forms::Control& control) const {
    return impl_->widget(control);
}

int Backend::run() {
    return impl_->run();
}

}  // namespace zephalin::qt
