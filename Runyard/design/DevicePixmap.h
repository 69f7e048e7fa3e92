#pragma once
// Square artwork (glyphs, badges) drawn once for each size in device pixels and kept in Qt's pixmap
// cache, so that it is sharp at any device pixel ratio and under any scaling of the painter.
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <functional>

class QPainter;

namespace runyard::design {

// The device pixels one logical pixel of `painter` covers: its device's pixel ratio times the scale of
// its world transform; 1 where that is not positive.
qreal deviceRatio(const QPainter* painter);

// A square pixmap of `pixelSize` logical pixels at `dpr` (1 where not positive): `draw` makes it as an
// image `devicePixels` wide, once for each width, cached under `key` and that width. Null for a size
// below 1 or a null image.
QPixmap cachedSquarePixmap(const QString& key, int pixelSize, qreal dpr,
                           const std::function<QImage(int devicePixels)>& draw);

// Draws the pixmap `pixmapAt(pixelSize, dpr)` smoothly into the square of the shorter side centred in
// `rect`, for the painter's own device ratio. False, drawing nothing, for no painter, an empty rect or a
// null pixmap.
bool paintCentredSquare(QPainter* painter, const QRectF& rect,
                        const std::function<QPixmap(int pixelSize, qreal dpr)>& pixmapAt);

} // namespace runyard::design
