/*
 * Paints a button whose label, symbol and tint are replaced together by the three-argument show().
 * Fill, outline, glyph and text all derive from that one tint, and the glyph and label are centred
 * as a single group.
 */
#include "Runyard/sidebar/BulkButton.h"

#include <QPainter>
#include <QPainterPath>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"

namespace runyard::sidebar {

namespace {
constexpr int buttonHeight = 28;
constexpr int glyphSize = 12;
constexpr int glyphGap = 6;
} // namespace

BulkButton::BulkButton(QWidget* parent) : QAbstractButton(parent) {
    setFont(design::systemFont(13, QFont::Medium));
    setCursor(Qt::ArrowCursor);
    // Reachable with the Tab key, while a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BulkButton::show(const QString& text, const QString& symbol, const QColor& tint) {
    setText(text);
    setAccessibleName(text);
    symbol_ = symbol;
    tint_ = tint;
    // Needed because the base class knows nothing of the symbol or tint, and setText() does not
    // repaint for an unchanged label.
    update();
    setVisible(true);
}

QSize BulkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(glyphSize + glyphGap + metrics.horizontalAdvance(text()) + 24, buttonHeight);
}

QSize BulkButton::minimumSizeHint() const {
    return QSize(40, buttonHeight);
}

void BulkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the outline sharp and
    // inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, 6, 6);
    painter.fillPath(path, design::withOpacity(tint_, isDown() ? 0.3 : 0.18));
    painter.setPen(QPen(design::withOpacity(tint_, 0.45), 1));
    painter.drawPath(path);

    const QFontMetrics metrics(font());
    // At a width of 200, the label may take 200 - 24 - 12 - 6 = 158 px. A 60 px label makes a
    // group of 78, which starts at x = 61.
    const QString label = metrics.elidedText(text(), Qt::ElideRight, std::max(0, width() - 24 - glyphSize - glyphGap));
    const int contentWidth = glyphSize + glyphGap + metrics.horizontalAdvance(label);
    const int x = (width() - contentWidth) / 2;
    design::paintGlyph(&painter, QRectF(x, (buttonHeight - glyphSize) / 2.0, glyphSize, glyphSize), symbol_, tint_);
    painter.setFont(font());
    painter.setPen(tint_);
    painter.drawText(QRect(x + glyphSize + glyphGap, 0, width(), buttonHeight), Qt::AlignLeft | Qt::AlignVCenter, label);
}

} // namespace runyard::sidebar
