/*
 * Picks Qt's platform from three environment variables: an explicit setting wins, then X11, then
 * Wayland, and with none of them the start is refused.
 */
#include "Runyard/app/DisplayPlatform.h"

#include "Runyard/engine/logging/Log.h"

namespace runyard::display {

Choice choose(const QByteArray& qpaPlatform, const QByteArray& display, const QByteArray& waylandDisplay) {
    if (!qpaPlatform.isEmpty()) return Choice::asConfigured;
    if (!display.isEmpty()) return Choice::x11;
    if (!waylandDisplay.isEmpty()) return Choice::asConfigured;
    return Choice::none;
}

bool prepareFromEnvironment() {
    switch (choose(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"))) {
    // Qt reads this variable when the application object is constructed, so the call has to come
    // before that.
    case Choice::x11: qputenv("QT_QPA_PLATFORM", "xcb"); return true;
    case Choice::none: log::toError(log::app(), noDisplayMessage); return false;
    case Choice::asConfigured: break;
    }
    return true;
}

} // namespace runyard::display
