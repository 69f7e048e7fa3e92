/*
 * Draws a process status as its text on a tinted rounded box. The static sizeFor and paint work
 * without a widget, and the widget uses the same two, so both give identical badges. The text,
 * both colours and the size derive from the status at each call; nothing is cached but the font.
 */
#include "Runyard/design/widgets/StatusBadge.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/widgets/StatusIndicator.h"
#include "Runyard/design/widgets/StyledButton.h"

namespace runyard::design {
namespace {

constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 2;
constexpr qreal cornerRadius = 4;

QString textOf(const ProcessStatus& status) {
    return QString::fromStdString(status.displayText());
}

} // namespace

StatusBadge::StatusBadge(const ProcessStatus& status, QWidget* parent) : QWidget(parent), status_(status) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(StatusIndicator::accessibleText(status_));
}

void StatusBadge::setStatus(const ProcessStatus& status) {
    if (status == status_) return;
    status_ = status;
    setAccessibleName(StatusIndicator::accessibleText(status_));
    // Another status can have a longer or shorter text, so the layout must ask for the size again.
    updateGeometry();
    update();
}

QFont StatusBadge::font() {
    // Built once on first use and shared by measuring and drawing; a font set on the widget itself
    // has no effect.
    static const QFont font = systemFont(11, QFont::Medium);
    return font;
}

QSize StatusBadge::sizeFor(const ProcessStatus& status) {
    const QFontMetrics metrics(font());
    // A text 40 wide in a font 14 high gives 40 + 16 = 56 by 14 + 4 = 18.
    return {textWidth(textOf(status), font()) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding};
}

QSize StatusBadge::sizeHint() const {
    return sizeFor(status_);
}

QRect StatusBadge::paint(QPainter* painter, const QPoint& topLeft, const ProcessStatus& status) {
    const QRect area(topLeft, sizeFor(status));
    const QColor color = statusColor(status);
    const QColor label = statusTextColor(status);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(area), cornerRadius, cornerRadius);
    painter->fillPath(shape, withOpacity(color, 0.2));
    painter->setFont(font());
    painter->setPen(label);
    // Takes off the same padding that sizeFor added, which leaves the label the measured text
    // width.
    painter->drawText(area.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding),
                      Qt::AlignCenter | Qt::TextSingleLine, textOf(status));
    painter->restore();
    return area;
}

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSize size = sizeFor(status_);
    // The badge stays at the left edge and is centred vertically: in a height of 30, a badge 18
    // high starts at 6.
    paint(&painter, QPoint(0, (height() - size.height()) / 2), status_);
}

} // namespace runyard::design
