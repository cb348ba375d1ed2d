// The widgets that draw the model's own kinds of control: what Qt has no standard look for.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "forms/controls.h"
#include "forms/qt/full_height.h"
#include "forms/qt/qt_backend.h"

namespace zephalin::qt {

QColor to_qcolor(forms::Color color);

// Back colour, a flat one-pixel border and a centred caption on one line, clipped.
class LabelWidget final : public QWidget {
  public:
    LabelWidget(Backend::Impl& backend, forms::Label& label, QWidget* parent);
    forms::Label& label() const noexcept { return label_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    Backend::Impl& backend_;
    forms::Label& label_;
    FullHeight full_height_;  // looked up at the first paint in a font
};

class ShapeWidget final : public QWidget {
  public:
    ShapeWidget(forms::Shape& shape, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    forms::Shape& shape_;
};

// Covers the line's bounding box and draws the line inside it.
class LineWidget final : public QWidget {
  public:
    LineWidget(forms::Line& line, QWidget* parent);
    void set_ends(QPoint from, QPoint to);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    forms::Line& line_;
    QPoint from_;
    QPoint to_;
};

// A flat border around the picture as the model stretches it, drawn pixel for pixel.
class ImageWidget final : public QWidget {
  public:
    ImageWidget(forms::Image& image, QWidget* parent);
    void set_picture(const forms::Picture& picture);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    forms::Image& image_;
    QImage picture_;
};

class FormWidget final : public QWidget {
  public:
    explicit FormWidget(Backend::Impl& backend);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    Backend::Impl& backend_;
};

// The outline that follows the pointer while a control is dragged: a ring, see-through inside.
class DragOutline final : public QWidget {
  public:
    DragOutline();
    void show_at(const QRect& global);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zephalin::qt
