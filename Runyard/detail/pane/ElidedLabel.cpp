/*
 * Paints one line of text, shortened at the right to the current width. setText stores the whole
 * line, and paintEvent cuts it afresh each time, so widening the label brings text back.
 */
#include "Runyard/detail/pane/ElidedLabel.h"

#include <QPainter>

namespace runyard {

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent), color_(palette().color(QPalette::WindowText)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    QString line = text;
    // Each character is replaced on its own, so "\r\n" gives two spaces.
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (line == text_) return;
    text_ = line;
    // The tooltip holds the full line, however short the painted one is.
    setToolTip(text_);
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor& color) {
    color_ = color;
    update();
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // Zero width lets a layout squeeze the label below its text.
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text_, Qt::ElideRight, width()));
}

} // namespace runyard
