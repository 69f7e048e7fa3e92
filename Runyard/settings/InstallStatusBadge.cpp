/*
 * Paints a small pill whose text and colour both follow one stored flag. The size hint is computed
 * from the current text, and painting places the dot and text inside that same hint, so both must
 * use the same font and spacing constants. A change of the flag asks for a new layout as well as a
 * repaint, because the two texts differ in width.
 */
#include "Runyard/settings/InstallStatusBadge.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"

namespace runyard {

namespace {

constexpr int dot = 8;
constexpr int gap = 4;
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 4;

QFont badgeFont() {
    return design::systemFont(12, QFont::Medium);
}

} // namespace

InstallStatusBadge::InstallStatusBadge(bool installed, QWidget* parent) : QWidget(parent), installed_(installed) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void InstallStatusBadge::setInstalled(bool installed) {
    if (installed == installed_) return;
    installed_ = installed;
    setAccessibleName(text());
    updateGeometry();
    update();
}

QString InstallStatusBadge::text() const {
    return installed_ ? QStringLiteral("Installed") : QStringLiteral("Not Installed");
}

QColor InstallStatusBadge::color() const {
    return installed_ ? design::Color::accentGreen() : design::Color::mutedGray();
}

QSize InstallStatusBadge::sizeHint() const {
    QFontMetrics metrics(badgeFont());
    // A text 50 px wide and 15 px high gives 10 * 2 + 8 + 4 + 50 = 82 by 4 * 2 + 15 = 23.
    int width = horizontalPadding * 2 + dot + gap + metrics.horizontalAdvance(text());
    int height = verticalPadding * 2 + std::max(dot, metrics.height());
    return {width, height};
}

void InstallStatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pill keeps its hinted size when the widget is higher: at height 31 with a hint of 23 it
    // starts at y = 4.
    const QRectF bounds = QRectF(QPointF(0, 0), QSizeF(sizeHint())).translated(0, (height() - sizeHint().height()) / 2.0);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, 12, 12);
    painter.fillPath(capsule, design::withOpacity(color(), 0.15));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color());
    const qreal dotY = bounds.center().y() - dot / 2.0;
    painter.drawEllipse(QRectF(bounds.left() + horizontalPadding, dotY, dot, dot));
    painter.setPen(color());
    painter.setFont(badgeFont());
    QRectF textRect = bounds.adjusted(horizontalPadding + dot + gap, 0, -horizontalPadding, 0);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace runyard
