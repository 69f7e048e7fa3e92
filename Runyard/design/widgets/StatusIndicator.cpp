/*
 * Draws a process status as a fixed-size dot, either as a widget holding its own status or through
 * the static paint, which delegates call with their painter. Both ways run the same drawing code.
 */
#include "Runyard/design/widgets/StatusIndicator.h"

#include <QPainter>

#include "Runyard/design/Colors.h"

namespace runyard::design {

StatusIndicator::StatusIndicator(const ProcessStatus& status, QWidget* parent) : QWidget(parent), status_(status) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(accessibleText(status_));
}

void StatusIndicator::setStatus(const ProcessStatus& status) {
    // An equal status costs no repaint; a new one must also renew the accessible name, which
    // nothing else updates.
    if (status == status_) return;
    status_ = status;
    setAccessibleName(accessibleText(status_));
    update();
}

QSize StatusIndicator::sizeHint() const {
    return {diameter, diameter};
}

void StatusIndicator::paint(QPainter* painter, const QRectF& rect, const ProcessStatus& status) {
    // The dot keeps its diameter whatever the rectangle: in one of 20 by 20 at the origin it spans
    // 6 to 14 on both axes.
    const QRectF dot(rect.center().x() - diameter / 2.0, rect.center().y() - diameter / 2.0, diameter, diameter);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(statusColor(status));
    painter->drawEllipse(dot);
    painter->restore();
}

QString StatusIndicator::accessibleText(const ProcessStatus& status) {
    return QStringLiteral("Status: ") + QString::fromStdString(status.displayText());
}

void StatusIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(&painter, QRectF(rect()), status_);
}

} // namespace runyard::design
