/*
 * Paints labels, shapes, lines, pictures and the drag outline by hand, and hands the user's input
 * to the backend. Colours and captions are read from the model at paint time, so a repaint is
 * enough to show a change; a line's ends, a picture and a font's height are kept in the widget. A
 * label's mouse events go to the backend as global points, while its keys activate the label
 * directly. The widgets hold plain references to their control or backend, which must outlive
 * them.
 */
#include "forms/qt/qt_widgets.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include "forms/form.h"
#include "forms/label_press.h"
#include "forms/qt/backend_impl.h"

namespace zephalin::qt {

namespace {

QColor window_text(const forms::Control& control) {
    return to_qcolor(control.form().resolve(forms::kSystemWindowText));
}

// A one-pixel pen covers one pixel more than the rectangle's size: a widget 10 by 6 needs a
// rectangle 9 by 5. The painter keeps the changed pen and brush.
void draw_border(QPainter& painter, const QWidget& widget, const QColor& color) {
    painter.setPen(color);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(widget.rect().adjusted(0, 0, -1, -1));
}

// Mapped as the widget's own corner is: with Xinerama heads an event's global position may be
// taken from another origin, and a release on the label would not count as on it.
QPoint global_position(const QWidget& widget, const QMouseEvent& event) {
    return widget.mapToGlobal(event.position().toPoint());
}

}  // namespace

QColor to_qcolor(forms::Color color) {
    return QColor(forms::red_of(color), forms::green_of(color), forms::blue_of(color));
}

LabelWidget::LabelWidget(Backend::Impl& backend, forms::Label& label, QWidget* parent)
    : QWidget(parent), backend_(backend), label_(label) {}

void LabelWidget::changeEvent(QEvent* event) {
    // The kept height belongs to the old font; an ascent of 0 makes the next paint look it up
    // again.
    if (event->type() == QEvent::FontChange) full_height_ = {};
    QWidget::changeEvent(event);
}

void LabelWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const forms::Form& form = label_.form();
    painter.fillRect(rect(), to_qcolor(form.resolve(label_.BackColor)));
    draw_border(painter, *this, window_text(label_));
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    painter.setClipRect(inner);
    // Set after draw_border, which left its own colour in the pen.
    painter.setPen(to_qcolor(form.resolve(label_.ForeColor)));
    const QString caption = QString::fromStdString(label_.Caption.get());
    // Across as Qt centres it, to the fraction of a pixel.
    const qreal x = inner.left() +
                    (inner.width() - QFontMetricsF(painter.font()).horizontalAdvance(caption)) / 2;
    if (full_height_.ascent == 0) full_height_ = backend_.full_heights.of(painter.font());
    painter.drawText(QPointF(x, baseline_in(inner, full_height_)), caption);
    // Inside the border, so that nothing moves; only a key gives a label the focus.
    if (hasFocus()) {
        painter.setPen(QPen(painter.pen().color(), 1, Qt::DotLine));
        // In a widget 20 wide the ring runs from pixel 2 to pixel 17, one pixel clear of the
        // border at 0 and 19.
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

void LabelWidget::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)
        return QWidget::keyPressEvent(event);
    // A held key activates once; its repeats are swallowed here and do not reach the parent.
    if (!event->isAutoRepeat()) forms::activate(label_);
}

void LabelWidget::mousePressEvent(QMouseEvent* event) {
    // Qt keeps sending the mouse to the pressed widget until the release, even outside it, so the
    // points are global.
    if (event->button() == Qt::LeftButton) backend_.press(*this, global_position(*this, *event));
}

void LabelWidget::mouseMoveEvent(QMouseEvent* event) {
    backend_.pointer_moved(global_position(*this, *event));
}

void LabelWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go of another button does not end a left press.
    if (event->button() == Qt::LeftButton) backend_.release(*this, global_position(*this, *event));
}

ShapeWidget::ShapeWidget(forms::Shape& shape, QWidget* parent) : QWidget(parent), shape_(shape) {
    // Clicks pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), to_qcolor(shape_.form().resolve(shape_.BackColor)));
    draw_border(painter, *this, window_text(shape_));
}

LineWidget::LineWidget(forms::Line& line, QWidget* parent) : QWidget(parent), line_(line) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The ends are in the widget's own coordinates, as paintEvent draws them unshifted.
void LineWidget::set_ends(QPoint from, QPoint to) {
    from_ = from;
    to_ = to;
    update();
}

void LineWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(window_text(line_));
    painter.drawLine(from_, to_);
}

ImageWidget::ImageWidget(forms::Image& image, QWidget* parent) : QWidget(parent), image_(image) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Copies the pixels, so the image keeps nothing of the caller's picture.
void ImageWidget::set_picture(const forms::Picture& picture) {
    // Clamped before the cast, where a negative size would turn into a huge one.
    const auto width = static_cast<std::size_t>(std::max(0, picture.width));
    const auto height = static_cast<std::size_t>(std::max(0, picture.height));
    // A 4 by 3 picture needs at least 12 pixels; with fewer the image stays null and only the
    // border is painted.
    if (picture.empty() || width == 0 || height == 0 || picture.pixels->size() < width * height) {
        picture_ = QImage();
    } else {
        picture_ = QImage(picture.width, picture.height, QImage::Format_RGB32);
        const forms::Color* source = picture.pixels->data();
        for (int y = 0; y < picture.height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(y));
            // The source runs on from row to row: in a picture 4 wide, x 1 of row 2 is pixel 9.
            for (int x = 0; x < picture.width; ++x, ++source)
                line[x] =
                    qRgb(forms::red_of(*source), forms::green_of(*source), forms::blue_of(*source));
        }
    }
    update();
}

// In device pixels from the widget's corner: a widget lies on half pixels at a fractional
// scale, where the model's picture would be stretched once more.
void ImageWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QTransform to_device = painter.deviceTransform();
    const QPoint corner = to_device.map(QPointF(0, 0)).toPoint();
    // Qt applies the left factor first, so the inverse cancels the painter's own scaling and only
    // the shift to a whole pixel is left: a corner at 10.5 moves to 11.
    painter.setWorldTransform(QTransform::fromTranslate(corner.x(), corner.y()) *
                              to_device.inverted());
    const QSize inside(image_.inner_width(), image_.inner_height());
    painter.setPen(QPen(window_text(image_), 0));
    painter.setBrush(Qt::NoBrush);
    // For a picture 30 wide the border falls on pixels 0 and 31, and the picture fills 1 to 30.
    painter.drawRect(QRect(QPoint(0, 0), inside + QSize(1, 1)));
    if (!picture_.isNull()) painter.drawImage(QPoint(1, 1), picture_);
}

FormWidget::FormWidget(Backend::Impl& backend)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      backend_(backend) {}

void FormWidget::closeEvent(QCloseEvent* event) {
    backend_.end_program();
    event->accept();
}

void FormWidget::changeEvent(QEvent* event) {
    // The event comes on gaining activation too. Once it is lost, key releases go to another
    // window, and a held key would seem to stay down.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) backend_.release_keys();
    QWidget::changeEvent(event);
}

// The window manager's frame is known once it has taken the window over, which it reports
// with a move.
void FormWidget::moveEvent(QMoveEvent* event) {
    backend_.update_frame_height();
    QWidget::moveEvent(event);
}

void FormWidget::showEvent(QShowEvent* event) {
    backend_.update_frame_height();
    QWidget::showEvent(event);
}

// Showing the outline must not deactivate the form, or FormWidget::changeEvent would release the
// held keys in mid-drag.
DragOutline::DragOutline() : QWidget(nullptr, Qt::ToolTip | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void DragOutline::show_at(const QRect& global) {
    if (size() != global.size()) {
        resize(global.size());
        // The mask leaves a ring two pixels wide, which the two rectangles of paintEvent fill; it
        // depends on the size alone, so a mere move keeps it.
        setMask(QRegion(rect()) - QRegion(rect().adjusted(2, 2, -2, -2)));
    }
    move(global.topLeft());
    if (!isVisible()) show();
}

// Black and white side by side, so that the outline shows on any colour.
void DragOutline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(Qt::white);
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

}  // namespace zephalin::qt
