// A key held down as X11 reports it: a release and a press at the same instant every 33 ms, with no
// auto-repeat flag, then the final release. The caller's `send(type, timestamp)` delivers one event.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTest>

namespace runyard::test {

// Sends the held key's repeats after a first press at `pressedAt` (which the caller sent) and returns
// the time of the final release.
template <typename Send>
quint64 holdKeyAsX11Does(Send&& send, quint64 pressedAt) {
    quint64 time = pressedAt + 500;
    for (int i = 0; i < 12; ++i, time += 33) {
        send(QEvent::KeyRelease, time);
        send(QEvent::KeyPress, time);
        QApplication::processEvents();
    }
    send(QEvent::KeyRelease, time);
    return time;
}

// Delivers one key event to `target` as the window system does, at `time`: a press is first offered
// to the application's shortcuts (the menus' items among them) and reaches the widget only when no
// shortcut takes it.
inline void sendKeyAsTheWindowSystemDoes(QWidget* target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                         quint64 time, const QString& text = {}) {
    if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(target, ulong(time), key, modifiers, text)) return;
    QKeyEvent event(type, key, modifiers, text);
    event.setTimestamp(time);
    QApplication::sendEvent(target, &event);
}

} // namespace runyard::test
