/*
 * Writes to the CLIPBOARD selection through Qt, leaving the primary selection alone.
 */
#include "forms/qt/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace zephalin::qt {

void QtClipboard::Clear() {
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

bool QtClipboard::SetText(std::string_view text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                       QClipboard::Clipboard);
    // setText() returns nothing, so owning the selection right afterwards is the sign of success.
    return clipboard->ownsClipboard();
}

}  // namespace zephalin::qt
