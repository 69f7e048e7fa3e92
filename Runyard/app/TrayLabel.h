#pragma once
// The tray icon's picture and tooltip from the menu-bar summary: a terminal symbol, or a warning
// triangle when a saved command has crashed, followed by the number of active commands ("99+" from 100).
#include <QColor>
#include <QPixmap>
#include <QString>

namespace runyard::traylabel {

inline constexpr int width = 38;
inline constexpr int height = 18;

// The count as the label shows it: empty for 0, the number below 100, else "99+".
QString countText(int runningCount);
// 38 × 18 logical pixels at device pixel ratio `dpr`: the light ink on a one-pixel dark outline, so the
// label reads on light and dark panels alike.
QPixmap renderedImage(int runningCount, bool hasCrash, qreal dpr);
QColor inkColor();
QColor outlineColor();
// "Runyard", then "<n> running" when n > 0, then "a command has crashed", joined by ", ".
QString accessibilityText(int runningCount, bool hasCrash);

} // namespace runyard::traylabel
