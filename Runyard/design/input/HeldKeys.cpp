#include "Runyard/design/input/HeldKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

namespace runyard::design {

HeldKeys::HeldKeys(QObject* parent) : QObject(parent) {
    clock_.start();
}

HeldKeys& HeldKeys::shared() {
    static QPointer<HeldKeys> instance;
    if (!instance) {
        instance = new HeldKeys(QCoreApplication::instance());
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(instance);
    }
    return *instance;
}

bool HeldKeys::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: observe(*static_cast<QKeyEvent*>(event)); break;
    default: break;
    }
    return false;
}

void HeldKeys::observe(const QKeyEvent& event) {
    const int key = event.key();
    if (key == 0 || key == Qt::Key_unknown) return;
    KeyState& state = keys_[key];
    if (event.type() == QEvent::KeyRelease) {
        // Only the first sight of a release counts (it is seen again as it travels to the parents).
        if (state.down && !event.isAutoRepeat()) {
            state.down = false;
            state.released = true;
            state.releaseStamp = event.timestamp();
            state.releaseClock = clock_.elapsed();
        }
        return;
    }
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::ShortcutOverride) return;
    if (state.down) return; // the same press seen again: its decision stands
    state.down = true;
    if (!state.released) {
        state.repeat = false;
        return;
    }
    // Event times come from the display server; without them the moment each event was seen counts.
    const qint64 gap = event.timestamp() != 0 && state.releaseStamp != 0
                           ? qint64(event.timestamp()) - qint64(state.releaseStamp)
                           : clock_.elapsed() - state.releaseClock;
    // A press stamped before the release is no second half of a pair: the times began again (a new
    // display server, or the counter wrapped).
    state.repeat = gap >= 0 && gap < pairWindowMs;
    state.released = false;
}

bool HeldKeys::isRepeat(const QKeyEvent& event) {
    if (event.type() == QEvent::KeyRelease) return false;
    observe(event);
    if (event.isAutoRepeat()) return true;
    const auto it = keys_.find(event.key());
    return it != keys_.end() && it->second.repeat;
}

} // namespace runyard::design
