/*
 * Renders square artwork at the number of device pixels it will cover. paintCentredSquare measures
 * the painter with deviceRatio and hands size and ratio to its callback, which can answer through
 * cachedSquarePixmap. That one runs the drawing function only when Qt's pixmap cache has no entry
 * for the key and width.
 */
#include "Runyard/design/DevicePixmap.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPixmapCache>
#include <algorithm>
#include <cmath>

namespace runyard::design {

qreal deviceRatio(const QPainter* painter) {
    const QPaintDevice* device = painter->device();
    qreal ratio = device ? device->devicePixelRatioF() : 1.0;
    const QTransform& transform = painter->worldTransform();
    // The determinant is the growth in area, so its root is the length scale: 2 by 2 gives 4,
    // hence 2.
    if (transform.isScaling()) ratio *= std::sqrt(std::abs(transform.determinant()));
    return ratio > 0 ? ratio : 1.0;
}

QPixmap cachedSquarePixmap(const QString& key, int pixelSize, qreal dpr,
                           const std::function<QImage(int devicePixels)>& draw) {
    if (pixelSize < 1) return {};
    if (!(dpr > 0)) dpr = 1.0;
    const int devicePixels = std::max(1, int(std::lround(pixelSize * dpr)));
    const QString sizedKey = key + QLatin1Char(':') + QString::number(devicePixels);
    QPixmap pixmap;
    if (!QPixmapCache::find(sizedKey, &pixmap)) {
        pixmap = QPixmap::fromImage(draw(devicePixels));
        if (pixmap.isNull()) return {};
        QPixmapCache::insert(sizedKey, pixmap);
    }
    // Taken from the rounded width to keep the logical size exact: 13 at 1.25 gives 16 pixels and
    // ratio 16/13. Set on each call, as 12 at 2 and 24 at 1 share an entry.
    pixmap.setDevicePixelRatio(qreal(devicePixels) / pixelSize);
    return pixmap;
}

bool paintCentredSquare(QPainter* painter, const QRectF& rect,
                        const std::function<QPixmap(int pixelSize, qreal dpr)>& pixmapAt) {
    if (!painter || rect.isEmpty()) return false;
    const qreal side = std::min(rect.width(), rect.height());
    const QPixmap pixmap = pixmapAt(std::max(1, int(std::lround(side))), deviceRatio(painter));
    if (pixmap.isNull()) return false;
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    painter->restore();
    return true;
}

} // namespace runyard::design
