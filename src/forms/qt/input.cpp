// The widgets that take the user's input, which goes back into the model.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <algorithm>

#include "forms/qt/backend_impl.h"
#include "forms/qt/indicator_style.h"
#include "forms/qt/option_keys.h"
#include "forms/qt/qt_widgets.h"

namespace zephalin::qt {

namespace {

// Buttons fill with the Button colour; the model's back colour is set as Window.
void fill_with_window_color(QWidget& widget) {
    widget.setBackgroundRole(QPalette::Window);
    widget.setAutoFillBackground(true);
}

}  // namespace

QWidget* Backend::Impl::create_check_box(forms::CheckBox& model, QWidget* parent) {
    auto* box = new QCheckBox(parent);
    box->setStyle(indicator_style.get());
    fill_with_window_color(*box);
    QObject::connect(box, &QCheckBox::clicked, box, [this, &model](bool checked) {
        forms::guarded([&model, checked] { model.user_set(checked ? 1 : 0); });
        mirror(model, forms::Prop::Value);
    });
    return box;
}

QWidget* Backend::Impl::create_option_button(forms::OptionButton& model, QWidget* parent) {
    auto* button = new QRadioButton(parent);
    button->setStyle(indicator_style.get());
    fill_with_window_color(*button);
    // The model clears the others of the container; Qt would also let a click clear the chosen
    // one, so the button shows the model's value after every click.
    button->setAutoExclusive(false);
    move_with_arrows(*button);
    QObject::connect(button, &QRadioButton::clicked, button, [this, &model] {
        forms::guarded([&model] { model.user_choose(); });
        mirror(model, forms::Prop::Value);
    });
    return button;
}

namespace {

// The list's items as tall as the font's full height, and their text centred by it.
class FullHeightDelegate final : public QStyledItemDelegate {
  public:
    FullHeightDelegate(FullHeights& heights, QObject* parent)
        : QStyledItemDelegate(parent), heights_(heights) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const FullHeight full = heights_.of(option.font);
        size.setHeight(std::max(size.height(), full.ascent + full.descent + 2));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString text = item.text;
        item.text.clear();
        const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        const QRect box = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
        painter->save();
        painter->setClipRect(option.rect);
        painter->setFont(item.font);
        painter->setPen(item.palette.color(
            item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        // Looked up each time: the face may have changed since the list was last open.
        painter->drawText(QPoint(box.left() + 2, baseline_in(option.rect, heights_.of(item.font))),
                          text);
        painter->restore();
    }

  private:
    FullHeights& heights_;
};

}  // namespace

QWidget* Backend::Impl::create_combo_box(forms::ComboBox& model, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    // The model places the box; sizing it to its widest item would measure every saved
    // palette's name when the window first shows.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Its list lays out one line of text per item, not every item's own.
    if (auto* list = qobject_cast<QListView*>(combo->view())) list->setUniformItemSizes(true);
    combo->setItemDelegate(new FullHeightDelegate(full_heights, combo));
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    // Only a pick from the list chooses an item: typing a listed name and pressing Enter or
    // leaving the field must not load it.
    QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
    QObject::connect(combo, &QComboBox::activated, combo, [this, &model](int index) {
        forms::guarded([&model, index] { model.user_choose(index); });
        mirror_combo(model, false);
    });
    // The open list takes Enter as a pick; the field hears it only with the list closed.
    QObject::connect(combo->lineEdit(), &QLineEdit::returnPressed, combo,
                     [&model] { model.user_enter(); });
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                     [&model](const QString& text) {
                         forms::guarded([&model, &text] { model.user_typed(text.toStdString()); });
                     });
    return combo;
}

}  // namespace zephalin::qt
