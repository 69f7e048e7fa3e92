#pragma once
// The picture of a command type: its badge when it has one, else its symbol glyph, else the glyph
// "terminal.fill".
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

#include "Runyard/design/CommandType.h"

class QPainter;

namespace runyard::design {

// A square pixmap of `pointSize` logical pixels at `dpr` for menus: badge in its own colours, else the
// symbol in the primary text colour. Never null for a size of 1 or more.
QPixmap iconPixmap(CommandType type, int pointSize, qreal dpr = 1.0);
// The same as an icon drawn at any size (for QAction / QMenu).
QIcon commandTypeIcon(CommandType type);
// Whether the type is drawn from a badge (true) or from its symbol (false).
bool hasBadgeImage(CommandType type);
// Draws the type's picture into `rect` (square, centred): badge in its own colours, else the symbol in
// `symbolTint`.
void paintCommandTypeIcon(QPainter* painter, const QRectF& rect, CommandType type, const QColor& symbolTint);

} // namespace runyard::design
