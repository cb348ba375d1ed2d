// The arrow keys among the option buttons of one container, as among a dialog's radio buttons:
// each moves the focus to the next (or the one before), round, and chooses it.
#pragma once

class QAbstractButton;

namespace zephalin::qt {

void move_with_arrows(QAbstractButton& button);

}  // namespace zephalin::qt
