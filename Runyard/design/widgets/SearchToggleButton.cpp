/*
 * A checkable button that paints itself from its checked, enabled and focus states. The
 * constructor installs the shared label font on the widget, and both measuring and painting read
 * it back from there, so the label fits the size that was asked for.
 */
#include "Runyard/design/widgets/SearchToggleButton.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/widgets/StyledButton.h"

namespace runyard::design {
namespace {

constexpr int horizontalPadding = 6;
constexpr int verticalPadding = 4;
constexpr qreal cornerRadius = 4;

} // namespace

SearchToggleButton::SearchToggleButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    // The static font() hides QWidget::font(), so the unqualified call yields the design font;
    // elsewhere QWidget::font() must be written out to get the widget's own.
    setFont(font());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

QFont SearchToggleButton::font() {
    static const QFont font = systemFont(11, QFont::Medium, true);
    return font;
}

QSize SearchToggleButton::sizeHint() const {
    const QFontMetrics metrics(QWidget::font());
    // A label 20 wide in a font 14 high gives 20 + 12 = 32 by 14 + 8 = 22.
    return {textWidth(text(), QWidget::font()) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding};
}

void SearchToggleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool on = isChecked();
    // The painter's opacity affects everything drawn after it, so fill, outline and label fade
    // together.
    if (!isEnabled()) painter.setOpacity(0.5);
    const QRectF shapeRect = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(shapeRect, cornerRadius, cornerRadius);
    if (on) painter.fillPath(shape, Color::accentFill());
    painter.setPen(QPen(withOpacity(Color::secondaryText(), 0.3), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.setFont(QWidget::font());
    painter.setPen(on ? QColor(Qt::white) : Color::secondaryText());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        // A two-pixel line inset by 1 stays whole inside the widget.
        painter.setPen(QPen(withOpacity(Color::accentBlue(), 0.6), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
    }
}

} // namespace runyard::design
