#include "Runyard/app/TrayLabel.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"

namespace runyard::traylabel {

QString countText(int runningCount) {
    if (runningCount < 1) return QString();
    return runningCount < 100 ? QString::number(runningCount) : QStringLiteral("99+");
}

namespace {

// The symbol and the count in one colour, on a transparent image of the label's size.
QImage labelLayer(const QColor& ink, const QString& count, bool hasCrash, qreal dpr) {
    QImage layer(QSize(qRound(width * dpr), qRound(height * dpr)), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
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
    return layer;
}

} // namespace

QPixmap renderedImage(int runningCount, bool hasCrash, qreal dpr) {
    if (dpr <= 0) dpr = 2;
    // Panels are dark on some desktops and light on others, and a tray icon cannot ask which: the
    // light label stands on a dark outline, so that it reads on both.
    const QString count = countText(runningCount);
    const QImage ink = labelLayer(inkColor(), count, hasCrash, dpr);
    const QImage outline = labelLayer(outlineColor(), count, hasCrash, dpr);
    QImage image(ink.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const qreal step = 1.0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx || dy) painter.drawImage(QPointF(dx * step, dy * step), outline);
    painter.drawImage(QPointF(0, 0), ink);
    painter.end();
    return QPixmap::fromImage(image);
}

QColor inkColor() { return QColor(235, 235, 235); }
QColor outlineColor() { return QColor(28, 28, 30); }

QString accessibilityText(int runningCount, bool hasCrash) {
    QStringList parts{QStringLiteral("Runyard")};
    if (runningCount >= 1) parts << QString::number(runningCount) + QStringLiteral(" running");
    if (hasCrash) parts << QStringLiteral("a command has crashed");
    return parts.join(QStringLiteral(", "));
}

} // namespace runyard::traylabel
