// Laying out the lines in view and scrolling by lines plus a pixel offset.
//
// The document is the lines, with an inset above the first and below the last. A position is a line
// and the pixels of its extent (the line plus the inset it carries) above the top of the view.
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "Runyard/detail/output/OutputTextView.h"
#include "Runyard/detail/search/OutputSearchDriver.h"

namespace runyard {

// Keeps a scroll position over lines whose heights are known only once they are laid out, and
// lists the lines to paint from it. The top line is stored by its absolute number, which counts
// trimmed lines too, so subtracting trimmedLines() gives its index. Scrolling requests go through
// setPosition, which clamps against endPosition, then refreshes the scroll bar and asks for a
// repaint. Heights come from layoutOf, which builds and caches layouts on demand, so even
// measuring can cost a layout.
qreal OutputTextView::wrapWidth() const {
    return std::max(1, viewport()->width() - 2 * horizontalInset);
}

qreal OutputTextView::availableHeight() const {
    return std::max(1, viewport()->height());
}

// Records the render epoch and width the next layouts will be built for; layoutOf compares both on
// each call and comes back here when either has changed.
void OutputTextView::invalidateLayouts() {
    layouts_.clear();
    layoutEpoch_ = entry_ ? entry_->renderEpoch() : -1;
    layoutWidth_ = wrapWidth();
}

// The cache owns the returned layout and a later insert may evict it, so finish with the pointer
// before asking for another line. An index out of range gives null.
OutputLineLayout* OutputTextView::layoutOf(qint64 index) {
    if (!entry_ || index < 0 || index >= entry_->lineCount()) return nullptr;
    if (layoutEpoch_ != entry_->renderEpoch() || layoutWidth_ != wrapWidth()) invalidateLayouts();
    // Keying by absolute number keeps cached layouts matched to their lines when trimming the
    // front shifts the indices.
    const qint64 absolute = index + entry_->trimmedLines();
    if (OutputLineLayout* layout = layouts_.object(absolute)) return layout;
    const OutputLineRef ref = entry_->line(index);
    auto* layout = new OutputLineLayout(ref.chunk->rawText(ref.index), ref.record().isError, font_,
                                        OutputColors::standard(), wrapWidth());
    const qsizetype cost = 1 + layout->plain().size() / layoutCostChars;
    // QCache deletes an object at once if its cost exceeds the maximum, which would leave the
    // returned pointer dangling; capping the cost prevents that for very long lines.
    layouts_.insert(absolute, layout, std::min<qsizetype>(cost, layouts_.maxCost()));
    return layout;
}

// Rounds the text up to whole pixels and adds the inset to the first and last line; a sole line
// gets it twice.
qreal OutputTextView::lineHeight(qint64 index) {
    qreal height = 0;
    if (OutputLineLayout* layout = layoutOf(index)) height = std::ceil(layout->height());
    if (index == 0) height += verticalInset;
    if (entry_ && index == entry_->lineCount() - 1) height += verticalInset;
    return height;
}

OutputTextView::Position OutputTextView::currentPosition() const {
    if (!entry_ || entry_->lineCount() == 0) return {0, 0};
    return {std::clamp<qint64>(topAbsolute_ - entry_->trimmedLines(), 0, entry_->lineCount() - 1), pixelOffset_};
}

qint64 OutputTextView::topLine() const {
    return currentPosition().line;
}

// Walks up from the last line until the view is full. Leaving insets aside, with 30 pixel lines in
// a view of 100, the fourth line from the end brings the sum to 120, so it is on top with 20
// pixels hidden. Text shorter than the view gives {0, 0}.
OutputTextView::Position OutputTextView::endPosition() {
    if (!entry_ || entry_->lineCount() == 0) return {0, 0};
    const qreal available = availableHeight();
    qreal accumulated = 0;
    for (qint64 i = entry_->lineCount() - 1; i >= 0; --i) {
        const qreal extent = lineHeight(i);
        if (accumulated + extent >= available) return {i, int(accumulated + extent - available)};
        accumulated += extent;
    }
    return {0, 0};
}

OutputTextView::Position OutputTextView::normalized(qint64 line, qreal offset) {
    if (!entry_ || entry_->lineCount() == 0) return {0, 0};
    line = std::clamp<qint64>(line, 0, entry_->lineCount() - 1);
    while (offset < 0 && line > 0) {
        --line;
        offset += lineHeight(line);
    }
    offset = std::max<qreal>(offset, 0);
    while (line < entry_->lineCount() - 1) {
        const qreal extent = lineHeight(line);
        if (offset < extent) break;
        offset -= extent;
        ++line;
    }
    return {line, int(std::lround(offset))};
}

// Adding stops once the total passes the limit, so a far target costs few layouts; such a result
// only tells that the distance exceeds the limit.
qreal OutputTextView::distance(Position from, Position to, qreal limit) {
    if (to.line < from.line || (to.line == from.line && to.offset <= from.offset)) return 0;
    if (from.line == to.line) return to.offset - from.offset;
    qreal total = lineHeight(from.line) - from.offset;
    for (qint64 i = from.line + 1; i < to.line && total <= limit; ++i)
        total += lineHeight(i);
    return total + to.offset;
}

static bool isAfter(qint64 lineA, int offsetA, qint64 lineB, int offsetB) {
    return lineA > lineB || (lineA == lineB && offsetA > offsetB);
}

void OutputTextView::clampPosition() {
    if (!entry_ || entry_->lineCount() == 0) {
        topAbsolute_ = entry_ ? entry_->trimmedLines() : 0;
        pixelOffset_ = 0;
        return;
    }
    Position position = currentPosition();
    position = normalized(position.line, position.offset);
    const Position end = endPosition();
    if (isAfter(position.line, position.offset, end.line, end.offset)) position = end;
    topAbsolute_ = position.line + entry_->trimmedLines();
    pixelOffset_ = position.offset;
}

void OutputTextView::setPosition(Position position) {
    topAbsolute_ = position.line + (entry_ ? entry_->trimmedLines() : 0);
    pixelOffset_ = position.offset;
    clampPosition();
    updateScrollBar();
    viewport()->update();
}

void OutputTextView::scrollToEnd() {
    setPosition(endPosition());
}

void OutputTextView::scrollToLine(qint64 line, int pixelOffset) {
    setPosition({line, pixelOffset});
}

void OutputTextView::scrollByPixels(qreal pixels, bool byUser) {
    const Position current = currentPosition();
    Position target = normalized(current.line, current.offset + pixels);
    const Position end = endPosition();
    if (isAfter(target.line, target.offset, end.line, end.offset)) target = end;
    setPosition(target);
    // Must follow setPosition, since userScrolled measures from the new position to decide whether
    // to follow the end.
    if (byUser) userScrolled();
}

void OutputTextView::userScrolled() {
    if (!trackingArmed_) return;
    const bool atBottom = distance(currentPosition(), endPosition(), followThreshold + 1) <= followThreshold;
    if (atBottom != following_) setFollowing(atBottom);
}

void OutputTextView::setFollowing(bool following) {
    if (following_ == following) return;
    following_ = following;
    emit followingChanged(following);
}

void OutputTextView::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const Position end = endPosition();
    const Position current = currentPosition();
    const QFontMetricsF metrics(font_.regular);
    // Changing the range or value makes Qt call scrollContentsBy; the flag stops that from being
    // taken for a user's scroll.
    settingScrollBar_ = true;
    bar->setRange(0, int(std::min<qint64>(end.line + (end.offset > 0 ? 1 : 0), INT_MAX)));
    bar->setPageStep(std::max(1, int(availableHeight() / std::max<qreal>(1, metrics.lineSpacing()))));
    bar->setSingleStep(1);
    const bool atEnd = current.line == end.line && current.offset >= end.offset && (end.line > 0 || end.offset > 0);
    bar->setValue(atEnd ? bar->maximum() : int(std::min<qint64>(current.line, INT_MAX)));
    settingScrollBar_ = false;
}

void OutputTextView::scrollContentsBy(int, int) {
    // The scroll bar moved: by the user unless the view is setting it.
    if (settingScrollBar_) return;
    QScrollBar* bar = verticalScrollBar();
    if (bar->value() >= bar->maximum()) setPosition(endPosition());
    else setPosition({bar->value(), 0});
    userScrolled();
}

std::vector<OutputTextView::VisibleLine> OutputTextView::visibleLines() {
    std::vector<VisibleLine> lines;
    if (!entry_ || entry_->lineCount() == 0) return lines;
    const Position position = currentPosition();
    qreal y = -position.offset;
    const qreal height = viewport()->height();
    for (qint64 i = position.line; i < entry_->lineCount() && y < height; ++i) {
        // The top recorded is where the text starts, below the first line's inset, while y
        // advances by the full extent.
        lines.push_back({i, y + (i == 0 ? verticalInset : 0)});
        y += lineHeight(i);
    }
    return lines;
}

void OutputTextView::layOutVisibleLines() {
    if (!entry_) return;
    constexpr int rounds = 8; // each round lays out more of what the last one brought into view
    for (int round = 0; round < rounds; ++round) {
        const qreal height = viewport()->height();
        bool changed = false;
        for (const VisibleLine& line : visibleLines())
            if (OutputLineLayout* layout = layoutOf(line.index))
                changed = layout->layOutBetween(-line.top, height - line.top) || changed;
        if (!changed) return;
        // New layouts can change heights, so the end is worked out again while following;
        // otherwise the position is only clamped.
        if (following_ && !search_->isFindBarOpen()) {
            const Position end = endPosition();
            topAbsolute_ = end.line + entry_->trimmedLines();
            pixelOffset_ = end.offset;
        } else {
            clampPosition();
        }
        updateScrollBar();
    }
}

} // namespace runyard
