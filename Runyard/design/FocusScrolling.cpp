#include "Runyard/design/FocusScrolling.h"

#include <QApplication>
#include <QFocusEvent>
#include <QScrollArea>

namespace runyard::design {

FocusScrolling::FocusScrolling(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

FocusScrolling::~FocusScrolling() {
    if (qApp) qApp->removeEventFilter(this);
}

bool FocusScrolling::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusIn) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget != QApplication::focusWidget() || widget->isWindow()) return false;
    switch (static_cast<QFocusEvent*>(event)->reason()) {
    case Qt::MouseFocusReason:        // clicked, so in view already
    case Qt::PopupFocusReason:        // back from a menu or a list that popped up
    case Qt::ActiveWindowFocusReason: // the window came back: the user may have scrolled away on purpose
        return false;
    default: break;
    }
    // The innermost area first: an outer one then scrolls to where the inner one left the control.
    for (QWidget* ancestor = widget->parentWidget(); ancestor && !ancestor->isWindow();
         ancestor = ancestor->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(ancestor); area && area->widget() && area->widget()->isAncestorOf(widget))
            area->ensureWidgetVisible(widget);
    return false;
}

} // namespace runyard::design
