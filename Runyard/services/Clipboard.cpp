/*
 * Forwards to the application's clipboard, so a QGuiApplication must exist before a call.
 */
#include "Runyard/services/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace runyard::ui {

void SystemClipboard::setText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

QString SystemClipboard::text() const { return QGuiApplication::clipboard()->text(); }

void SystemClipboard::setSelectionText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a primary selection the text is dropped and the ordinary clipboard stays as it was.
    if (clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
}

} // namespace runyard::ui
