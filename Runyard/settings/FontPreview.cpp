/*
 * Paints a fixed two-line sample on a rounded terminal-coloured panel. setPreviewFont() stores the
 * font, from which both the height and the drawing follow.
 */
#include "Runyard/settings/FontPreview.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "Runyard/design/Colors.h"

namespace runyard {

namespace {
constexpr int padding = 8;
}

FontPreview::FontPreview(QWidget* parent) : QWidget(parent) {
    // Fixed height means the layout takes it straight from sizeHint().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString FontPreview::sampleText() {
    return QStringLiteral("git pull && ./venv/bin/python\napp/zorvane.py --reload");
}

void FontPreview::setPreviewFont(const QFont& font) {
    font_ = font;
    // The new font may need another height, so the layout is told; update() repaints even when the
    // size stays the same.
    updateGeometry();
    update();
}

QSize FontPreview::sizeHint() const {
    QFontMetrics metrics(font_);
    // Two is the number of lines in sampleText(). With a line spacing of 15 the height is 30 + 16
    // = 46.
    return {200, metrics.lineSpacing() * 2 + 2 * padding};
}

void FontPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(clip, design::Color::terminalBackground());
    // Cuts a sample too wide for the panel at its rounded edge.
    painter.setClipPath(clip);
    painter.setFont(font_);
    painter.setPen(design::Color::terminalText());
    painter.drawText(rect().adjusted(padding, padding, -padding, -padding), Qt::AlignLeft | Qt::AlignTop,
                     sampleText());
}

} // namespace runyard
