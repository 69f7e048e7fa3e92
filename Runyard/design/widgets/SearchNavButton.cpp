/*
 * Paints a fixed-size symbol button from its pressed, enabled and focus states. The layers go from
 * back to front: pressed background, symbol, focus ring.
 */
#include "Runyard/design/widgets/SearchNavButton.h"

#include <QPainter>
#include <QPainterPath>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Glyphs.h"

namespace runyard::design {

SearchNavButton::SearchNavButton(const QString& symbolName, QWidget* parent) : QAbstractButton(parent), symbol_(symbolName) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Tab can reach the button, but a click does not take the focus away from the field being
    // typed in.
    setFocusPolicy(Qt::TabFocus);
}

QSize SearchNavButton::sizeHint() const {
    return {side, side};
}

void SearchNavButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame keeps its 24-pixel side and is centred if the widget is larger: a width of 30 puts
    // its left edge at 3.
    const QRectF frame((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QPainterPath shape;
    shape.addRoundedRect(frame, 4, 4);
    if (isDown()) painter.fillPath(shape, withOpacity(Color::secondaryText(), 0.2));
    const QColor foreground = isEnabled() ? Color::primaryText() : withOpacity(Color::secondaryText(), 0.5);
    const QRectF glyphRect(frame.center().x() - glyphSize / 2.0, frame.center().y() - glyphSize / 2.0, glyphSize,
                           glyphSize);
    // The button's text stands in when paintGlyph reports that it drew nothing.
    if (!paintGlyph(&painter, glyphRect, symbol_, foreground) && !text().isEmpty()) {
        painter.setPen(foreground);
        painter.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
    if (hasFocus()) {
        painter.setPen(QPen(withOpacity(Color::accentBlue(), 0.6), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
}

} // namespace runyard::design
