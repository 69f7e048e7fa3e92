/*
 * Measures and paints push buttons from a kind, a label and an optional glyph. The static sizeFor
 * and paint hold all the logic and take everything as arguments, so the widget and delegates get
 * the same result; the widget's overrides just pass in their current state. Both work out the
 * content width by the same rule, and a change to one must be made in the other or labels stop
 * fitting.
 */
#include "Runyard/design/widgets/StyledButton.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Glyphs.h"

namespace runyard::design {
namespace {

constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 6;
constexpr qreal cornerRadius = 6;
constexpr int glyphSpacing = 5;

struct Look {
    QColor background;
    QColor foreground;
    QColor outline; // invalid: none
};

Look lookOf(ButtonKind kind) {
    switch (kind) {
    case ButtonKind::primary: return {Color::accentFill(), Qt::white, QColor()};
    case ButtonKind::secondary: return {Color::controlBackground(), Color::primaryText(), Color::separator()};
    case ButtonKind::danger: return {Qt::transparent, Color::redText(), Color::accentRed()};
    }
    // Reached only by a value outside the enum; it gives three invalid colours.
    return {};
}

} // namespace

int textWidth(const QString& text, const QFont& font) {
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

namespace {

// The glyph is a square as tall as the font's ascent, so it grows with the label.
int glyphSide(const QFont& font) {
    return QFontMetrics(font).ascent();
}

} // namespace

StyledButton::StyledButton(ButtonKind kind, const QString& text, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

void StyledButton::setGlyph(const QString& symbolName) {
    glyph_ = symbolName;
    // The glyph is part of the size hint, so the layout has to ask again before the repaint.
    updateGeometry();
    update();
}

QSize StyledButton::sizeFor(const QString& text, const QString& glyph, const QFont& font) {
    const QFontMetrics metrics(font);
    int width = textWidth(text, font);
    // A name without a glyph takes no room, and the gap is added only between a glyph and a label.
    // A label 40 wide with an ascent of 11 gives 40 + 11 + 5 + 24 = 80.
    if (!glyph.isEmpty() && hasGlyph(glyph)) width += glyphSide(font) + (text.isEmpty() ? 0 : glyphSpacing);
    return {width + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding};
}

QSize StyledButton::sizeHint() const {
    return sizeFor(text(), glyph_, font());
}

void StyledButton::paint(QPainter* painter, const QRect& rect, ButtonKind kind, const QString& text,
                         const QString& glyph, bool pressed, bool enabled, const QFont& font) {
    const Look look = lookOf(kind);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    qreal opacity = pressed ? 0.8 : 1.0;
    if (!enabled) opacity *= 0.5;
    // Multiplied into the painter's own opacity, so a fade set by the caller is kept. Pressed and
    // disabled together give 0.4.
    painter->setOpacity(painter->opacity() * opacity);

    // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the
    // rectangle.
    const QRectF shapeRect = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(shapeRect, cornerRadius, cornerRadius);
    painter->fillPath(shape, look.background);
    if (look.outline.isValid()) {
        painter->setPen(QPen(look.outline, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(shape);
    }

    const QFontMetrics metrics(font);
    const bool withGlyph = !glyph.isEmpty() && hasGlyph(glyph);
    const int side = glyphSide(font);
    const int labelWidth = textWidth(text, font);
    const int contentWidth = labelWidth + (withGlyph ? side + (text.isEmpty() ? 0 : glyphSpacing) : 0);
    const QRect inner = rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    // Content wider than the padded area starts at the left padding instead of moving out past it.
    int x = inner.left() + std::max(0, (inner.width() - contentWidth) / 2);
    if (withGlyph) {
        paintGlyph(painter, QRectF(x, rect.center().y() - side / 2.0 + 0.5, side, side), glyph, look.foreground);
        x += side + glyphSpacing;
    }
    painter->setFont(font);
    painter->setPen(look.foreground);
    // The label may run through the right padding to the edge before it is elided; the + 1 is
    // there because QRect::right() is left + width - 1. In a button 80 wide with the label at x =
    // 28, 52 pixels are available.
    const int available = std::max(0, rect.right() + 1 - x);
    const QString shown = labelWidth <= available ? text : metrics.elidedText(text, Qt::ElideRight, available);
    painter->drawText(QRect(x, inner.top(), available, inner.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

void StyledButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(&painter, rect(), kind_, text(), glyph_, isDown(), isEnabled(), font());
    // Drawn after paint has restored the painter, so the pressed or disabled opacity doesn't dim
    // the ring.
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(Color::accentBlue(), 0.6), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
    }
}

} // namespace runyard::design
