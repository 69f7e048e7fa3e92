/*
 * Draws the tray picture and words its tooltip from two facts, the number of active commands and
 * whether one has crashed. trayIcon() calls trayImage() for each size, and that takes its text
 * from countText(). Nothing is kept between calls.
 */
#include "Runyard/app/TrayLabel.h"

#include <QFontMetrics>
#include <QImage>
#include <QPen>
#include <QPainter>
#include <QStringList>
#include <algorithm>

#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"

namespace runyard::traylabel {

QString countText(int runningCount) {
    if (runningCount < 1) return QString();
    return runningCount < 100 ? QString::number(runningCount) : QStringLiteral("99+");
}

QColor inkColor() { return QColor(235, 235, 235); }
QColor tileColor() { return QColor(32, 32, 36); }

QImage trayImage(int side, int runningCount, bool hasCrash) {
    // A size of zero or less would give a null image that cannot be painted on.
    side = std::max(side, 8);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tile fills the slot; its light rim keeps its edge clear on a dark panel, its dark body on a
    // light one.
    const qreal rim = std::max(1.0, side / 16.0);
    // A pen is centred on its outline, so the tile is moved in by half the rim. At side 32 the rim
    // is 2 and the tile runs from 1 to 31, with the stroke just inside the image.
    const QRectF tile = QRectF(0, 0, side, side).adjusted(rim / 2, rim / 2, -rim / 2, -rim / 2);
    painter.setPen(QPen(inkColor(), rim));
    painter.setBrush(tileColor());
    painter.drawRoundedRect(tile, side * 0.22, side * 0.22);

    const QString count = countText(runningCount);
    const QString glyph = hasCrash ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("terminal");
    const QColor symbolInk = hasCrash ? QColor(255, 214, 10) : inkColor();
    if (count.isEmpty()) {
        const qreal inset = side * 0.2;
        design::paintGlyph(&painter, tile.adjusted(inset, inset, -inset, -inset), glyph, symbolInk);
    } else {
        // The symbol in the upper left, the count over the lower right, both as large as they go.
        const qreal inset = side * 0.14;
        design::paintGlyph(&painter, QRectF(tile.left() + inset, tile.top() + inset, side * 0.5, side * 0.5), glyph,
                           symbolInk);
        // "99+" needs a smaller font than one or two digits: at side 22 it gets 7, they get 11. At
        // side 16 the 5 that comes out is raised to 6.
        QFont font = design::systemFont(std::max(6, int(side * (count.size() > 2 ? 0.36 : 0.5))), QFont::Bold);
        // This area overlaps the symbol's, so the count is drawn last and lies on top.
        const QRectF countArea(tile.left(), tile.top() + side * 0.38, tile.width() - side * 0.1, tile.height() - side * 0.42);
        painter.setFont(font);
        painter.setPen(inkColor());
        painter.drawText(countArea, Qt::AlignRight | Qt::AlignBottom, count);
    }
    painter.end();
    return image;
}

QIcon trayIcon(int runningCount, bool hasCrash) {
    QIcon icon;
    // Twelve pictures in all. Some sizes come up twice, such as 32 from 16 at 2× and from 32 at
    // 1×.
    for (int side : {16, 22, 24, 32, 48, 64})
        for (int scale : {1, 2}) icon.addPixmap(QPixmap::fromImage(trayImage(side * scale, runningCount, hasCrash)));
    return icon;
}

QString accessibilityText(int runningCount, bool hasCrash) {
    QStringList parts{QStringLiteral("Runyard")};
    // The tooltip gives the full number: 120 reads "120 running" where the picture shows "99+".
    if (runningCount >= 1) parts << QString::number(runningCount) + QStringLiteral(" running");
    if (hasCrash) parts << QStringLiteral("a command has crashed");
    return parts.join(QStringLiteral(", "));
}

} // namespace runyard::traylabel
