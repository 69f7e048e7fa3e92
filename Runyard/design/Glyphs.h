#pragma once
// The app's symbol glyphs: single-colour artwork on a 24-unit grid, keyed by symbol name ("play.fill",
// "chevron.down", "terminal", ...), tinted when drawn. An unknown name draws nothing.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace runyard::design {

// Registers the icon resources (":/glyphs/", ":/badges/"); called by every lookup here, harmless to
// call again.
void ensureIconResources();
// Whether a glyph of that name exists.
bool hasGlyph(const QString& symbolName);
// Every glyph name, sorted.
QStringList glyphNames();

// The glyph as a square pixmap of `pixelSize` logical pixels in `tint`, at device pixel ratio `dpr`
// (cached). Null for an unknown name or a size below 1.
QPixmap glyphPixmap(const QString& symbolName, int pixelSize, const QColor& tint, qreal dpr = 1.0);
// The glyph as an icon in `tint` at any size; a null icon for an unknown name.
QIcon glyphIcon(const QString& symbolName, const QColor& tint);
// Draws the glyph centred in `rect` (square of the shorter side) in `tint`; nothing for an unknown
// name. Returns whether something was drawn.
bool paintGlyph(QPainter* painter, const QRectF& rect, const QString& symbolName, const QColor& tint);

} // namespace runyard::design
