#pragma once
// The tray icon's picture and tooltip from the menu-bar summary: a terminal symbol, or a warning
// triangle when a saved command has crashed, with the number of active commands ("99+" from 100).
// A tray slot is square: the picture is a dark tile with a light rim that fills the slot, drawn anew
// for each size a tray asks for (so it is crisp at 2×), and that reads on light and dark panels.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

namespace runyard::traylabel {

// The count as the label shows it: empty for 0, the number below 100, else "99+".
QString countText(int runningCount);

// The square tray picture of `side` device pixels: the tile edge to edge, its symbol, and the count in
// its lower right corner.
QImage trayImage(int side, int runningCount, bool hasCrash);
// The tray icon: that picture at the sizes of the icon themes' panel slots (16 to 64), and at twice
// each for 2× screens, so that no tray scales a picture of another size.
QIcon trayIcon(int runningCount, bool hasCrash);
// The light symbol and rim, and the dark tile.
QColor inkColor();
QColor tileColor();
// "Runyard", then "<n> running" when n > 0, then "a command has crashed", joined by ", ".
QString accessibilityText(int runningCount, bool hasCrash);

} // namespace runyard::traylabel
