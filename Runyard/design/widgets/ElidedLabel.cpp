#include "Runyard/design/widgets/ElidedLabel.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <vector>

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

void ElidedLabel::setText(const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (line == text_) return;
    text_ = line;
    setToolTip(wrappedTooltip(text_));
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ElidedLabel::setTightensToFit(bool on) {
    if (tightens_ == on) return;
    tightens_ = on;
    update();
}

QFont ElidedLabel::shownFont() const {
    const QFont base = font();
    const int width = contentsRect().width();
    auto fits = [&](const QFont& candidate) { return textWidth(candidate, text_) <= width; };
    if (!tightens_ || fits(base)) return base;
    std::vector<QFont> candidates;
    QFont closer = base;
    closer.setLetterSpacing(QFont::PercentageSpacing, 94);
    candidates.push_back(closer);
    // The family's condensed face where it has one (DejaVu Sans has), else the letters drawn narrower.
    QFont narrow = closer;
    narrow.setStretch(QFont::Condensed);
    candidates.push_back(narrow);
    const QFont narrowest = candidates.back();
    if (narrowest.pixelSize() > 0)
        for (int step = 1; step <= 2; ++step) {
            QFont smaller = narrowest;
            smaller.setPixelSize(narrowest.pixelSize() - step);
            candidates.push_back(smaller);
        }
    for (const QFont& candidate : candidates)
        if (fits(candidate)) return candidate;
    return candidates.back();
}

QString ElidedLabel::shownText() const {
    return QFontMetrics(shownFont()).elidedText(text_, Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {textWidth(font(), text_) + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {0, fontMetrics().height() + margins.top() + margins.bottom()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_.isValid() ? color_ : palette().color(foregroundRole()));
    painter.setFont(shownFont());
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace runyard::design
