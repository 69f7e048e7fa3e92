#pragma once
// The application's icon: a command prompt on the terminal background, in the accent blue with a
// green cursor. The same drawing is installed for the desktop as com.zorvane.Runyard.svg.
#include <QIcon>
#include <QString>

namespace runyard::design {

// The resource path of the drawing.
QString applicationIconPath();
// The icon at any size (the window icon of every window).
QIcon applicationIcon();

} // namespace runyard::design
