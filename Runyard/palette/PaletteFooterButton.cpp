/*
 * Paints the card's bottom button itself, background first and then a plus glyph and the label as
 * one centred group. Clicks and the pressed state come from QAbstractButton, and the label is the
 * button's own text, so measuring, drawing and the accessible name use the same string.
 */
#include "Runyard/palette/PaletteFooterButton.h"

#include <QPainter>
#include <QPainterPath>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"

namespace runyard::palette {

using design::Color;

PaletteFooterButton::PaletteFooterButton(QWidget* parent) : QAbstractButton(parent) {
    setText(QStringLiteral("Create New Command"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(design::systemFont(13));
    setAccessibleName(text());
}

// The 24 extra pixels leave 12 above and 12 below a line of text.
QSize PaletteFooterButton::sizeHint() const { return QSize(200, fontMetrics().height() + 24); }

void PaletteFooterButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Square top, rounded bottom (the card's corners).
    const QRectF r = rect();
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    // Each side stops one radius short of the corner, and a curve with the corner as its control
    // point rounds it off.
    path.lineTo(r.right(), r.bottom() - cornerRadius);
    path.quadTo(r.bottomRight(), QPointF(r.right() - cornerRadius, r.bottom()));
    path.lineTo(r.left() + cornerRadius, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - cornerRadius));
    path.closeSubpath();
    painter.fillPath(path, design::withOpacity(Color::controlBackground(), isDown() ? 0.8 : 0.5));

    const QColor link = Color::accentText();
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int glyph = 14;
    const int gap = 6;
    const int total = glyph + gap + textWidth;
    // With a label 130 wide, the group is 14 + 6 + 130 = 150, so in a width of 550 it starts at
    // 200.
    const int x = (width() - total) / 2;
    design::paintGlyph(&painter, QRectF(x, (height() - glyph) / 2.0, glyph, glyph), QStringLiteral("plus"), link);
    painter.setPen(link);
    painter.setFont(font());
    painter.drawText(QRect(x + glyph + gap, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace runyard::palette
