#include "Runyard/design/widgets/ElidedLabel.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "Runyard/design/LongText.h"
#include "Runyard/design/TooltipText.h"

namespace runyard::design {

namespace {

// The width the text takes, rounded up: eliding compares the exact width, so a width rounded to the
// nearest pixel can be a fraction short and cut a short text that fits to its first letter.
int textWidth(const QFont& font, const QString& text) {
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

} // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text, const QStringList& shorterForms) {
    auto oneLine = [](QString line) {
        return line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    };
    const QString line = oneLine(text);
    QStringList forms;
    for (const QString& form : shorterForms) forms << oneLine(form);
    if (line == text_ && forms == shorterForms_) return;
    text_ = line;
    shorterForms_ = forms;
    setToolTip(wrappedTooltip(text_));
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor& color) {
    color_ = color;
    update();
}

QString ElidedLabel::shownText() const {
    const int width = contentsRect().width();
    // Only the start of a very long line is measured; its cut shows as "…" even where it would fit.
    const QString measured = measuredLine(text_);
    if (textWidth(font(), measured) <= width) return measured;
    for (const QString& form : shorterForms_)
        if (textWidth(font(), form) <= width) return form;
    return elidedLine(QFontMetrics(font()), shorterForms_.isEmpty() ? text_ : shorterForms_.back(), width);
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {textWidth(font(), measuredLine(text_)) + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {0, fontMetrics().height() + margins.top() + margins.bottom()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_.isValid() ? color_ : palette().color(foregroundRole()));
    painter.setFont(font());
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace runyard::design
