/*
 * Reads and rearranges Qt's focus chain, a ring linking a window's widgets. Both functions walk it
 * once round from the window, stopping early if a collected widget turns up again.
 */
#include "Runyard/design/TabOrder.h"

#include <QWidget>

namespace runyard::design {

QList<QWidget*> tabStops(QWidget* window) {
    QList<QWidget*> stops;
    for (QWidget* widget = window->nextInFocusChain(); widget && widget != window; widget = widget->nextInFocusChain()) {
        if (stops.contains(widget)) break;
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(window) && widget->isEnabled() &&
            !widget->focusProxy())
            stops << widget;
    }
    return stops;
}

void placeTabStopsBefore(QWidget* container, QWidget* before) {
    QList<QWidget*> moving;
    QWidget* start = container->window();
    for (QWidget* widget = start->nextInFocusChain(); widget && widget != start; widget = widget->nextInFocusChain()) {
        if (moving.contains(widget)) break;
        if (container->isAncestorOf(widget) && widget->focusPolicy() != Qt::NoFocus) moving << widget;
    }
    // The widgets are gathered before any is moved, because setTabOrder relinks the very chain the
    // loop walks.
    if (moving.isEmpty()) return;
    // The control that comes before `before` and stays where it is.
    QWidget* anchor = before->previousInFocusChain();
    while (anchor && anchor != before && (anchor->focusPolicy() == Qt::NoFocus || container->isAncestorOf(anchor)))
        anchor = anchor->previousInFocusChain();
    if (!anchor || anchor == before) return;
    // Each widget goes behind the one placed last, which keeps their order: X and Y after anchor A
    // give A, X, Y.
    for (QWidget* widget : moving) {
        QWidget::setTabOrder(anchor, widget);
        anchor = widget;
    }
}

} // namespace runyard::design
