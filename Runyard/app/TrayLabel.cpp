#include "Runyard/app/TrayLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"

namespace runyard::traylabel {

QString countText(int runningCount) {
    if (runningCount < 1) return QString();
    return runningCount < 100 ? QString::number(runningCount) : QStringLiteral("99+");
}

QPixmap renderedImage(int runningCount, bool hasCrash, qreal dpr) {
    if (dpr <= 0) dpr = 2;
    QPixmap image(QSize(qRound(width * dpr), qRound(height * dpr)));
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Trays are drawn on dark panels on most desktops: the label is light.
    const QColor ink(235, 235, 235);
    const QString count = countText(runningCount);
    const QFont font = design::systemFont(12, QFont::Medium, false);
    const int textWidth = count.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(count);
    const int symbol = 14;
    const int contentWidth = symbol + (count.isEmpty() ? 0 : 3 + textWidth);
    const qreal left = (width - contentWidth) / 2.0;
    const QString glyph = hasCrash ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("terminal");
    design::paintGlyph(&painter, QRectF(left, (height - symbol) / 2.0, symbol, symbol), glyph, ink);
    if (!count.isEmpty()) {
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRectF(left + symbol + 3, 0, textWidth + 1, height), Qt::AlignVCenter | Qt::AlignLeft, count);
    }
    return image;
}

QString accessibilityText(int runningCount, bool hasCrash) {
    QStringList parts{QStringLiteral("Runyard")};
    if (runningCount >= 1) parts << QString::number(runningCount) + QStringLiteral(" running");
    if (hasCrash) parts << QStringLiteral("a command has crashed");
    return parts.join(QStringLiteral(", "));
}

} // namespace runyard::traylabel
