/*
 * Draws one line of text as up to three runs (plain, bold highlight, plain) and cuts it with an
 * ellipsis when it is too wide. The widget's paint event and outside callers share the static
 * paint function, which does the splitting, measuring and cutting. sizeHint splits the text in the
 * same way, so the width it asks for matches what is drawn. Both search the text before its line
 * breaks become spaces, then slice the replaced line with the offsets found.
 */
#include "Runyard/design/widgets/HighlightedText.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <vector>

#include "Runyard/design/Colors.h"
#include "Runyard/design/LongText.h"

namespace runyard::design {
namespace {

// Line breaks and tabs would break the one-line layout; they are drawn as spaces.
QString oneLine(QString text) {
    // Each character is swapped for exactly one space, never removed, so an offset found in the
    // original text points at the same character in the result.
    for (auto& c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

QFont boldOf(const QFont& font) {
    QFont bold = font;
    bold.setBold(true);
    return bold;
}

} // namespace

// Searching "log" in "Build Log" gives start 6 and length 3. An empty highlight is refused first
// because indexOf would report it as found at 0.
std::optional<TextRange> highlightRange(const QString& text, const QString& highlight) {
    if (highlight.isEmpty()) return std::nullopt;
    const qsizetype at = text.indexOf(highlight, 0, Qt::CaseInsensitive);
    if (at < 0) return std::nullopt;
    return TextRange{int(at), int(highlight.size())};
}

HighlightedText::HighlightedText(const QString& text, const QString& highlight, QWidget* parent)
    : QWidget(parent), text_(text), highlight_(highlight) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

void HighlightedText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void HighlightedText::setHighlight(const QString& highlight) {
    if (highlight == highlight_) return;
    highlight_ = highlight;
    // Bold text has a different width from plain text, so a new highlight can change the size hint
    // although the text stays the same.
    updateGeometry();
    update();
}

void HighlightedText::setTextColor(const QColor& color) {
    color_ = color;
    update();
}

QSize HighlightedText::sizeHint() const {
    const QString text = measuredLine(text_);
    const QString line = oneLine(text);
    const QFontMetricsF plain(font());
    qreal width = plain.horizontalAdvance(line);
    if (auto range = highlightRange(text, highlight_)) {
        const QFontMetricsF bold(boldOf(font()));
        width = plain.horizontalAdvance(line.left(range->start)) +
                bold.horizontalAdvance(line.mid(range->start, range->length)) +
                plain.horizontalAdvance(line.mid(range->start + range->length));
    }
    // The width is rounded up so that a fraction of a pixel does not force a cut. The height is
    // the larger of the plain and bold heights even without a highlight, so the line does not
    // change height when one appears.
    return {int(std::ceil(width)), std::max(QFontMetrics(font()).height(), QFontMetrics(boldOf(font())).height())};
}

QSize HighlightedText::minimumSizeHint() const {
    // A minimum width of 0 lets a layout squeeze the line; paint then shortens it.
    return {0, sizeHint().height()};
}

void HighlightedText::paint(QPainter* painter, const QRect& rect, const QString& text, const QString& highlight,
                            const QFont& font, const QColor& color, const QColor& emphasis) {
    // Only the start of a very long text is measured; a highlight past it could not be seen.
    const QString measured = measuredLine(text);
    const QString line = oneLine(measured);
    struct Run {
        QString text;
        QFont font;
        QColor color;
    };
    std::vector<Run> runs;
    // A highlight at the very start or end leaves an empty run beside it, which the drawing loop
    // skips.
    if (auto range = highlightRange(measured, highlight)) {
        runs.push_back({line.left(range->start), font, color});
        runs.push_back({line.mid(range->start, range->length), boldOf(font), emphasis.isValid() ? emphasis : Color::accentText()});
        runs.push_back({line.mid(range->start + range->length), font, color});
    } else {
        runs.push_back({line, font, color});
    }

    qreal total = 0;
    for (const Run& run : runs) total += QFontMetricsF(run.font).horizontalAdvance(run.text);
    // QRect::right() is the last pixel inside, not the edge: a rect at 0 with width 100 answers
    // 99, so 1 is added to get 100.
    const qreal right = rect.right() + 1;
    // When the whole line does not fit, every run but the one that gets cut leaves room for the
    // ellipsis that ends the line.
    qreal reserve = 0;
    // The half pixel of tolerance keeps a rounding difference from cutting a line that fits: with
    // the edge at 100, a total of 100.4 is drawn whole. The reserve takes the wider ellipsis, as
    // the cut may fall in a plain or a bold run.
    if (rect.left() + total > right + 0.5)
        reserve = std::max(QFontMetricsF(font).horizontalAdvance(QChar(0x2026)),
                           QFontMetricsF(boldOf(font)).horizontalAdvance(QChar(0x2026)));

    painter->save();
    // Intersecting keeps a clip the caller has already set; the surrounding save and restore hand
    // the painter back unchanged.
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->setRenderHint(QPainter::TextAntialiasing);
    qreal x = rect.left();
    for (const Run& run : runs) {
        if (run.text.isEmpty()) continue;
        const QFontMetricsF metrics(run.font);
        const qreal available = right - x;
        if (available <= 0) break;
        QString shown = run.text;
        bool cut = false;
        // With 100 pixels available and a reserve of 10, a 60-pixel run is drawn whole. The next
        // run has 40 left, and at 50 wide it exceeds 30, so it is elided to 40 and the loop ends
        // there.
        if (reserve > 0 && metrics.horizontalAdvance(shown) > available - reserve) {
            shown = metrics.elidedText(shown, Qt::ElideRight, available);
            cut = true;
        }
        painter->setFont(run.font);
        painter->setPen(run.color);
        painter->drawText(QRectF(x, rect.top(), available, rect.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        x += metrics.horizontalAdvance(shown);
        if (cut) break;
    }
    painter->restore();
}

void HighlightedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The palette is read at each paint, so a palette change shows up as long as no colour has
    // been set.
    const QColor color = color_ ? *color_ : palette().color(QPalette::Text);
    paint(&painter, rect(), text_, highlight_, font(), color);
}

} // namespace runyard::design
