/*
 * An event filter on each option button turns an arrow key into a focus move and a click on a
 * sibling. The siblings are looked up at each key press, so buttons added later to the same parent
 * join the round.
 */
#include "forms/qt/option_keys.h"

#include <QKeyEvent>
#include <QRadioButton>

namespace zephalin::qt {

namespace {

// Qt moves among auto-exclusive buttons by itself; these are not, since the model clears the
// others of the container.
class OptionArrows final : public QObject {
  public:
    // The button is also the parent, so it deletes the filter and the reference stays valid.
    explicit OptionArrows(QAbstractButton& button) : QObject(&button), button_(button) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<const QKeyEvent&>(*event).key();
        const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
        if (!forward && key != Qt::Key_Left && key != Qt::Key_Up) return false;
        const QList<QRadioButton*> group =
            button_.parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
        const auto count = group.size();
        const auto at = group.indexOf(&button_);
        if (at < 0 || count < 2) return false;
        // Adding count - 1 steps back without a negative index: of three buttons, Left from 0
        // gives (0 + 2) % 3 = 2.
        QRadioButton* next = group[(at + (forward ? 1 : count - 1)) % count];
        next->setFocus(Qt::TabFocusReason);
        // click() emits clicked as the mouse does, so the choice reaches the model through the
        // handler connected there.
        next->click();
        return true;
    }

  private:
    QAbstractButton& button_;
};

}  // namespace

void move_with_arrows(QAbstractButton& button) {
    button.installEventFilter(new OptionArrows(button));
}

}  // namespace zephalin::qt
