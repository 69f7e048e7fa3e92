#pragma once
// The picture under the pointer while a sidebar row is dragged: a rounded translucent chip with the
// process's icon and status-coloured name, or the separator's short rules, symbol and label.
#include <QPixmap>

namespace runyard {
class AppState;
}

namespace runyard::sidebar {

struct SidebarRow;

QPixmap dragPreview(const AppState& state, const SidebarRow& row, qreal devicePixelRatio);

} // namespace runyard::sidebar
