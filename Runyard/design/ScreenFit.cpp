#include "Runyard/design/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace runyard::design {

QSize fittedSize(QSize wanted, QSize area, QSize minimum) {
    const QSize room = area - QSize(2 * screenMargin, 2 * screenMargin);
    return wanted.boundedTo(room).expandedTo(minimum);
}

QSize fittedToScreen(QSize wanted, const QWidget* near, QSize minimum) {
    const QScreen* screen = near ? near->screen() : QGuiApplication::primaryScreen();
    if (!screen) return wanted;
    return fittedSize(wanted, screen->availableGeometry().size(), minimum);
}

} // namespace runyard::design
