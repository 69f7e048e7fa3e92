#include "Runyard/design/widgets/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace runyard::design {

RoundedPanel::RoundedPanel(qreal radius, const QColor& fill, std::optional<QColor> outline, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(fill), outline_(std::move(outline)) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel line is centred on its path: half a pixel in keeps it whole inside the widget.
    const QRectF box = outline_ ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
    QPainterPath path;
    path.addRoundedRect(box, radius_, radius_);
    painter.fillPath(path, fill_);
    if (!outline_) return;
    painter.setPen(QPen(*outline_, 1));
    painter.drawPath(path);
}

} // namespace runyard::design
