#include "Runyard/design/ScreenFit.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <algorithm>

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

QRect availableArea(const QWidget* window) {
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void keepWithinScreen(QWidget* window) {
    const QRect area = availableArea(window);
    if (!window || !area.isValid()) return;
    // What the frame adds around the window (nothing known before the window manager has framed it).
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const QSize extra = window->isVisible() ? (frame.size() - inner.size()).expandedTo(QSize(0, 0)) : QSize(0, 0);
    const QSize room = (area.size() - extra).expandedTo(QSize(1, 1));
    const QSize minimum = window->minimumSize();
    if (minimum.width() > room.width() || minimum.height() > room.height())
        window->setMinimumSize(minimum.boundedTo(room));
    // A frame that lies on the screens as they are (also across two of them) stays where it is.
    QRegion screens;
    for (const QScreen* each : QGuiApplication::screens()) screens += each->availableGeometry();
    const QSize outer = window->size().boundedTo(room) + extra;
    QPoint topLeft = window->isVisible() ? frame.topLeft() : inner.topLeft();
    if (QRegion(QRect(topLeft, outer)).subtracted(screens).isEmpty() && window->size() == window->size().boundedTo(room))
        return;
    if (window->width() > room.width() || window->height() > room.height()) window->resize(window->size().boundedTo(room));
    // Move the frame in: its left and top edges first, so that the title bar stays reachable.
    topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - outer.width())));
    topLeft.setY(std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - outer.height())));
    if (topLeft != (window->isVisible() ? frame.topLeft() : inner.topLeft())) window->move(topLeft);
}

} // namespace runyard::design
