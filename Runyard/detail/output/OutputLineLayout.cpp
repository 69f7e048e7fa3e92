/*
 * Turns one raw output line into wrapped, coloured text that can be painted and hit-tested. The
 * constructor interprets the escapes, finds the links and cuts the text into segments; a line with
 * several segments starts with estimated heights. Painting, hit tests and range queries lay out
 * the segments they touch, which replaces an estimate by the real height, and then add up the tops
 * again. Plain text, shown text, formats and links count the same columns, so a column from one is
 * valid in the others.
 */
#include "Runyard/detail/output/OutputLineLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>
#include <algorithm>
#include <cmath>

#include "Runyard/design/Colors.h"
#include "Runyard/detail/text/AnsiStyler.h"

namespace runyard {

// The set is built at the first call and kept, so a colour that changes in the design later does
// not reach it.
const OutputColors& OutputColors::standard() {
    static const OutputColors colors = [] {
        OutputColors c;
        c.text = design::Color::terminalText();
        c.error = design::Color::accentRed();
        c.link = design::Color::accentText();
        c.background = design::Color::terminalBackground();
        c.match = design::Color::searchHighlight();
        c.currentMatch = design::Color::currentSearchHighlight();
        c.currentMatchText = QColor(20, 20, 22);
        c.selection = design::withOpacity(design::Color::selectedContentBackground(), 0.85);
        return c;
    }();
    return colors;
}

namespace {

QTextCharFormat formatFor(const AnsiStyleState& style, const OutputFont& font, const QColor& defaultColor) {
    QTextCharFormat format;
    format.setFont(style.bold ? font.bold : font.regular);
    QColor color = style.foreground.value_or(defaultColor);
    // Dim replaces whatever alpha the text colour had, and leaves a background at full strength.
    if (style.dim) color.setAlphaF(0.6f);
    format.setForeground(color);
    if (style.background) format.setBackground(*style.background);
    if (style.underline) format.setFontUnderline(true);
    if (style.strikethrough) format.setFontStrikeOut(true);
    return format;
}

// Control characters are drawn as their visible symbols (U+2400 block), so that a stray escape
// or NUL shows as text; the length does not change.
QString visibleControls(const QString& text) {
    QString shown = text;
    QChar* data = nullptr;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t c = shown[i].unicode();
        if ((c < 0x20 && c != u'\t') || c == 0x7f) {
            if (!data) data = shown.data();
            // ESC (0x1b) becomes U+241B; DEL lies outside that run and has its own symbol, U+2421.
            // One character replaces one, which keeps the columns of `shown_` equal to those of
            // `plain_`.
            data[i] = QChar(c == 0x7f ? char16_t(0x2421) : char16_t(0x2400 + c));
        }
    }
    return shown;
}

} // namespace

// The font is kept by address and must outlive the layout, whereas the colours are copied into the
// formats. A width below 1 is raised to 1 because the height estimate divides by it.
OutputLineLayout::OutputLineLayout(const QString& raw, bool isError, const OutputFont& font,
                                   const OutputColors& colors, qreal width)
    : font_(&font), width_(std::max<qreal>(width, 1)) {
    const QFontMetricsF metrics(font.regular);
    lineSpacing_ = metrics.lineSpacing();
    averageCharWidth_ = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));

    AnsiStyledLine styled = AnsiStyler::render(raw);
    plain_ = std::move(styled.plain);
    shown_ = visibleControls(plain_);
    const QColor& defaultColor = isError ? colors.error : colors.text;
    formats_.reserve(qsizetype(styled.runs.size()));
    for (const AnsiStyledRun& run : styled.runs)
        formats_.push_back({run.start, run.length, formatFor(run.style, font, defaultColor)});
    // Links are drawn blue and underlined over whatever colour their sequences gave them.
    links_ = OutputLinkDetector::detect(plain_);
    // These ranges come after the runs' ranges and set just colour and underline, so a link inside
    // bold text keeps its bold font and its background.
    for (const OutputLink& link : links_) {
        QTextCharFormat format;
        format.setForeground(colors.link);
        format.setFontUnderline(true);
        formats_.push_back({link.start, link.length, format});
    }

    const int length = int(plain_.size());
    // A line of 5000 characters gives segments of 2048, 2048 and 904. The `segments_.empty()` test
    // lets an empty line through once, so that it too has a segment and the height of a row.
    for (int start = 0; start < length || segments_.empty(); start += segmentLength) {
        Segment segment;
        segment.start = start;
        segment.length = std::min(segmentLength, length - start);
        segments_.push_back(std::move(segment));
        if (length == 0) break;
    }
    // A line of one segment is laid out now; the segments of a long one wait until they are seen.
    if (segments_.size() == 1) layOut(segments_.front());
    else
        for (Segment& segment : segments_)
            segment.height = std::max<qreal>(1, std::ceil(segment.length * averageCharWidth_ / width_)) * lineSpacing_;
    // Estimates are enough to place the segments: 2048 characters of 8 px at a width of 800 count
    // as ceil(20.48) = 21 rows.
    updateTops();
}

// Does nothing for a segment that already has its layout. It sets the segment's height but not the
// tops after it, so callers follow it with updateTops().
void OutputLineLayout::layOut(Segment& segment) {
    if (segment.layout) return;
    auto layout = std::make_unique<QTextLayout>(shown_.mid(segment.start, segment.length), font_->regular);
    QTextOption option;
    // There is no sideways scrolling, so a word longer than the row has to break inside.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(averageCharWidth_ * 8);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    QList<QTextLayout::FormatRange> formats;
    const int end = segment.start + segment.length;
    // Formats count columns of the whole line and are cut to the segment here: one at 2040 with
    // length 20 gives the first segment columns 2040–2048 and the second its columns 0–12.
    for (const QTextLayout::FormatRange& range : formats_) {
        const int from = std::max(range.start, segment.start);
        const int to = std::min(range.start + range.length, end);
        if (from < to) formats.push_back({from - segment.start, to - from, range.format});
    }
    layout->setFormats(formats);
    layout->beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width_);
        line.setPosition(QPointF(0, y));
        // QTextLine's height leaves out the leading by default; the line spacing as a minimum puts
        // it back between rows.
        y += std::max<qreal>(line.height(), lineSpacing_);
    }
    layout->endLayout();
    segment.height = std::max<qreal>(y, lineSpacing_);
    segment.layout = std::move(layout);
}

void OutputLineLayout::updateTops() {
    qreal top = 0;
    for (Segment& segment : segments_) {
        segment.top = top;
        top += segment.height;
    }
    height_ = top;
}

// Segments are chosen by the tops as they were on entry, since these are renewed only after the
// loop. A height that changed can bring other segments into the range, so after a true result the
// caller has to place the line again and ask once more.
bool OutputLineLayout::layOutBetween(qreal clipTop, qreal clipBottom) {
    bool laidOut = false;
    for (Segment& segment : segments_) {
        if (segment.top + segment.height < clipTop || segment.top > clipBottom) continue;
        if (!segment.layout) {
            layOut(segment);
            laidOut = true;
        }
    }
    if (!laidOut) return false;
    const qreal before = height_;
    updateTops();
    return height_ != before;
}

void OutputLineLayout::paint(QPainter& painter, const QPointF& origin, qreal clipTop, qreal clipBottom,
                             const std::vector<Highlight>& highlights) {
    layOutBetween(clipTop, clipBottom);
    for (Segment& segment : segments_) {
        // Layout just done can move a still estimated segment into the clip range. It has nothing
        // to draw yet and is left out of this pass.
        if (segment.top + segment.height < clipTop || segment.top > clipBottom || !segment.layout) continue;
        QList<QTextLayout::FormatRange> selections;
        const int end = segment.start + segment.length;
        for (const Highlight& highlight : highlights) {
            const int from = std::max(highlight.start, segment.start);
            const int to = std::min(highlight.start + highlight.length, end);
            if (from >= to) continue;
            QTextCharFormat format;
            format.setBackground(highlight.background);
            if (highlight.foreground.isValid()) format.setForeground(highlight.foreground);
            selections.push_back({from - segment.start, to - from, format});
        }
        segment.layout->draw(&painter, origin + QPointF(0, segment.top), selections);
    }
}

OutputLineLayout::Segment* OutputLineLayout::segmentAtY(qreal y) {
    for (Segment& segment : segments_)
        if (y < segment.top + segment.height) return &segment;
    return segments_.empty() ? nullptr : &segments_.back();
}

// A column at or past the end of the text belongs to the last segment, so a position behind the
// last character still finds one.
OutputLineLayout::Segment* OutputLineLayout::segmentOfColumn(int column) {
    for (Segment& segment : segments_)
        if (column < segment.start + segment.length) return &segment;
    return segments_.empty() ? nullptr : &segments_.back();
}

int OutputLineLayout::columnAt(const QPointF& point, bool between) {
    Segment* segment = segmentAtY(std::max<qreal>(0, point.y()));
    if (!segment) return between ? 0 : -1;
    if (!segment->layout) {
        // This changes the segment's height but not its own top, so `y` below is right. The height
        // of the whole line can change through a mere query.
        layOut(*segment);
        updateTops();
    }
    const qreal y = point.y() - segment->top;
    QTextLayout& layout = *segment->layout;
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        const bool lastRow = i == layout.lineCount() - 1;
        // The last row takes whatever lies below it, and a negative y stops at the first row. With
        // rows of 20 px, y = 45 passes rows 0 and 1 and stops at row 2.
        if (y >= line.y() + line.height() && !lastRow && y >= 0) continue;
        if (!between) {
            if (y < 0 || y >= line.y() + line.height() || point.x() < 0 || point.x() >= line.naturalTextWidth())
                return -1;
            const int cursor = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
            return cursor < line.textStart() + line.textLength() ? segment->start + cursor : -1;
        }
        return segment->start + line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
    }
    return between ? segment->start : -1;
}

QRectF OutputLineLayout::rangeRect(int start, int length) {
    Segment* segment = segmentOfColumn(start);
    if (!segment) return {};
    if (!segment->layout) {
        layOut(*segment);
        updateTops();
    }
    const int column = std::clamp(start - segment->start, 0, segment->length);
    QTextLine line = segment->layout->lineForTextPosition(column);
    if (!line.isValid()) return QRectF(0, segment->top, 0, lineSpacing_);
    const qreal left = line.cursorToX(column);
    // The range ends with the row it starts in: a match that wraps yields the part on its first
    // row.
    const int endColumn = std::min(column + std::max(length, 0), line.textStart() + line.textLength());
    const qreal right = std::max(left, line.cursorToX(endColumn));
    return QRectF(left, segment->top + line.y(), right - left, line.height());
}

// The pointer leads into `links_` and is valid only as long as this layout, so callers copy what
// they keep. Lines without links return before the hit test, which would otherwise run at each
// mouse move.
const OutputLink* OutputLineLayout::linkAt(const QPointF& point) {
    if (links_.empty()) return nullptr;
    const int column = columnAt(point, false);
    if (column < 0) return nullptr;
    for (const OutputLink& link : links_)
        if (column >= link.start && column < link.start + link.length) return &link;
    return nullptr;
}

} // namespace runyard
