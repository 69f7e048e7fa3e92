#pragma once
// Keyboard focus order. Qt moves through a window's controls in the order they were made; a control
// made later but shown above others (a bar that opens on demand) is placed where it stands.
#include <QList>

class QWidget;

namespace runyard::design {

// The controls Tab visits in `window`, in order, starting after `window` itself: shown, enabled,
// accepting Tab focus.
QList<QWidget*> tabStops(QWidget* window);
// Moves every control inside `container` that takes focus to just before `before` in the order.
void placeTabStopsBefore(QWidget* container, QWidget* before);

} // namespace runyard::design
