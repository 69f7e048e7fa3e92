/*
 * Turns a command type into a picture by trying its badge, then a glyph. The pixmap, icon and
 * painting functions share the same two lookups, so a type looks alike in each form.
 */
#include "Runyard/design/CommandIconResolver.h"

#include <QPainter>

#include "Runyard/design/Badges.h"
#include "Runyard/design/Colors.h"
#include "Runyard/design/Glyphs.h"

namespace runyard::design {
namespace {

const QString fallbackSymbol = QStringLiteral("terminal.fill");

std::optional<QString> badgeOf(CommandType type) {
    auto asset = assetName(type);
    // An asset name in the catalogue is not enough; a badge must also exist for it.
    if (asset && hasBadge(*asset)) return asset;
    return std::nullopt;
}

QString symbolOf(CommandType type) {
    const QString symbol = symbolName(type);
    return hasGlyph(symbol) ? symbol : fallbackSymbol;
}

} // namespace

bool hasBadgeImage(CommandType type) {
    return badgeOf(type).has_value();
}

QPixmap iconPixmap(CommandType type, int pointSize, qreal dpr) {
    if (pointSize < 1) return {};
    if (auto badge = badgeOf(type)) {
        QPixmap pixmap = badgePixmap(*badge, pointSize, dpr);
        // A badge that yields no pixmap falls through to the glyph.
        if (!pixmap.isNull()) return pixmap;
    }
    QPixmap pixmap = glyphPixmap(symbolOf(type), pointSize, Color::primaryText(), dpr);
    if (!pixmap.isNull()) return pixmap;
    // Sized in device pixels: 16 points at a dpr of 2 gives 32 by 32. A dpr of zero or less counts
    // as 1.
    QPixmap blank(QSize(pointSize, pointSize) * (dpr > 0 ? dpr : 1.0));
    blank.setDevicePixelRatio(dpr > 0 ? dpr : 1.0);
    // A new pixmap has undefined contents until it is filled.
    blank.fill(Qt::transparent);
    return blank;
}

QIcon commandTypeIcon(CommandType type) {
    if (auto badge = badgeOf(type)) return badgeIcon(*badge);
    return glyphIcon(symbolOf(type), Color::primaryText());
}

void paintCommandTypeIcon(QPainter* painter, const QRectF& rect, CommandType type, const QColor& symbolTint) {
    if (auto badge = badgeOf(type))
        if (paintBadge(painter, rect, *badge)) return;
    paintGlyph(painter, rect, symbolOf(type), symbolTint);
}

} // namespace runyard::design
