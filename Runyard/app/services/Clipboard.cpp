/*
 * Forwards text reads and writes to QGuiApplication's clipboard, which exists only while the
 * application object does.
 */
#include "Runyard/app/services/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace runyard::ui {

void SystemClipboard::setText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

QString SystemClipboard::text() const { return QGuiApplication::clipboard()->text(); }

} // namespace runyard::ui
