#pragma once
// Full-colour badges of the command types that have an image asset ("icon-python", "icon-valkey",
// ...): a resource ":/badges/<asset>.svg" when present, else a monogram (one or two letters on a
// rounded square in the colour of the asset's category; the first letter only below 20 device pixels).
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace runyard::design {

// Whether a badge of that asset name exists (an SVG override or a monogram).
bool hasBadge(const QString& assetName);
// Every asset name the monogram table knows, in catalogue order.
QStringList badgeAssetNames();
// The monogram letters of an asset ("Py" for "icon-python"); empty when unknown.
QString badgeMonogram(const QString& assetName);

// The badge as an icon drawn at any size; a null icon when there is no badge.
QIcon badgeIcon(const QString& assetName);
// The badge as a square pixmap of `pixelSize` logical pixels at `dpr` (cached); null when none.
QPixmap badgePixmap(const QString& assetName, int pixelSize, qreal dpr = 1.0);
// Draws the badge into the square `rect`; returns false (drawing nothing) when there is no badge.
bool paintBadge(QPainter* painter, const QRectF& rect, const QString& assetName);

} // namespace runyard::design
