// Selecting and copying text, links under the pointer, and the highlights drawn over a line.
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <algorithm>

#include "Runyard/design/menus/MenuBuilder.h"
#include "Runyard/detail/output/OutputTextView.h"
#include "Runyard/services/UiServices.h"

namespace runyard {

// Turns points in the viewport into text positions, and those into selections, copied text, links
// and highlight ranges. Positions hold an absolute line number and a column, so a selection keeps
// its lines when the front is trimmed; trimmedLines() is subtracted before the entry is asked for
// a line. offsetOf converts a position to an offset in the current text, which copying uses. Hit
// testing relies on visibleLines, so it reflects the scroll position at the time of the call.
std::optional<OutputTextPosition> OutputTextView::positionAt(const QPoint& point, bool clampToText) {
    const std::vector<VisibleLine> lines = visibleLines();
    if (lines.empty()) return std::nullopt;
    const qint64 trimmed = entry_->trimmedLines();
    if (point.y() < lines.front().top) {
        if (!clampToText) return std::nullopt;
        return OutputTextPosition{lines.front().index + trimmed, 0};
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        OutputLineLayout* layout = layoutOf(lines[i].index);
        if (!layout) continue;
        const bool last = i + 1 == lines.size();
        // The last line in view ends with its text, leaving out the inset below. With clampToText
        // it also takes in points further down, which yield the end of that line.
        const qreal bottom = last ? lines[i].top + layout->height() : lines[i + 1].top;
        if (point.y() >= bottom && !(last && clampToText)) continue;
        if (point.y() >= lines[i].top + layout->height()) {
            if (!clampToText) return std::nullopt;
            return OutputTextPosition{lines[i].index + trimmed, int(layout->plain().size())};
        }
        const int column = layout->columnAt(QPointF(point.x() - horizontalInset, point.y() - lines[i].top), true);
        return OutputTextPosition{lines[i].index + trimmed, std::clamp(column, 0, int(layout->plain().size()))};
    }
    return std::nullopt;
}

// Unlike positionAt with clamping, this needs the point to be within a line's text height, so the
// insets give null.
const OutputLink* OutputTextView::linkAt(const QPoint& point) {
    for (const VisibleLine& line : visibleLines()) {
        OutputLineLayout* layout = layoutOf(line.index);
        if (!layout) continue;
        if (point.y() >= line.top && point.y() < line.top + layout->height())
            return layout->linkAt(QPointF(point.x() - horizontalInset, point.y() - line.top));
    }
    return nullptr;
}

// Clamps both parts: a line already trimmed away counts as the first one, and a column past the
// end becomes the line's length.
qint64 OutputTextView::offsetOf(const OutputTextPosition& position) const {
    if (!entry_ || entry_->lineCount() == 0) return 0;
    const qint64 index = std::clamp<qint64>(position.line - entry_->trimmedLines(), 0, entry_->lineCount() - 1);
    const qint64 length = entry_->line(index).record().displayLength;
    return entry_->lineStart(index) + std::clamp<qint64>(position.column, 0, length);
}

bool OutputTextView::hasSelection() const {
    return entry_ && entry_->lineCount() > 0 && !selection_.isEmpty();
}

QString OutputTextView::selectedText() const {
    if (!hasSelection()) return {};
    const auto [from, to] = selection_.ordered();
    const qint64 start = offsetOf(from);
    const qint64 end = offsetOf(to);
    const qint64 firstLine = entry_->lineAt(start);
    const qint64 lastLine = entry_->lineAt(end);
    const QString text = entry_->displayedText(firstLine, lastLine);
    const qint64 base = entry_->lineStart(firstLine);
    // Only the lines touched by the selection are fetched, then cut to size. With base 100, start
    // 104 and end 110, this takes 6 characters from index 4.
    return text.mid(qsizetype(start - base), qsizetype(end - start));
}

void OutputTextView::selectAll() {
    if (!entry_ || entry_->lineCount() == 0) return;
    const qint64 last = entry_->lineCount() - 1;
    // The first line's absolute number is trimmedLines(), not 0, once lines have been dropped from
    // the front.
    selection_.set({entry_->trimmedLines(), 0},
                   {last + entry_->trimmedLines(), int(entry_->line(last).record().displayLength)});
    viewport()->update();
}

void OutputTextView::clearSelection() {
    selection_.clear();
    viewport()->update();
}

void OutputTextView::copySelection() {
    if (!hasSelection()) return;
    ui::uiServices().clipboard->setText(selectedText());
}

void OutputTextView::offerSelection() {
    if (hasSelection()) ui::uiServices().clipboard->setSelectionText(selectedText());
}

void OutputTextView::copyAllOutput() {
    ui::uiServices().clipboard->setText(entry_ ? entry_->displayedText() : QString());
}

// In "foo_bar baz", column 5 selects 0 to 7. A character that is not part of a word, such as the
// space, is selected alone, and a column at the end of the line gives an empty selection.
void OutputTextView::selectWordAt(const OutputTextPosition& position) {
    if (!entry_) return;
    const qint64 index = position.line - entry_->trimmedLines();
    OutputLineLayout* layout = layoutOf(index);
    if (!layout) return;
    const QString& text = layout->plain();
    // Counting marks as word characters keeps a combining accent from splitting its word.
    auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c.isMark(); };
    int start = std::clamp(position.column, 0, int(text.size()));
    int end = start;
    if (start < text.size() && isWord(text[start])) {
        while (start > 0 && isWord(text[start - 1]))
            --start;
        while (end < text.size() && isWord(text[end]))
            ++end;
    } else if (start < text.size()) {
        end = start + 1;
    }
    selection_.set({position.line, start}, {position.line, end});
    viewport()->update();
}

void OutputTextView::selectLineAt(const OutputTextPosition& position) {
    if (!entry_) return;
    const qint64 index = position.line - entry_->trimmedLines();
    // The position may name a line that has since been trimmed, and unlike selectWordAt there is
    // no layoutOf call here to reject it.
    if (index < 0 || index >= entry_->lineCount()) return;
    selection_.set({position.line, 0}, {position.line, int(entry_->line(index).record().displayLength)});
    viewport()->update();
}

// Each call scrolls by how far the pointer is outside the view, at most 120 pixels: in a view 400
// high, y = 430 scrolls 31 down and y = -200 scrolls 120 up. The timer stops once the pointer is
// back inside or selecting ends.
void OutputTextView::autoScrollSelection() {
    const int height = viewport()->height();
    const int y = lastMousePoint_.y();
    if (!selecting_ || (y >= 0 && y < height)) {
        autoScrollTimer_.stop();
        return;
    }
    scrollByPixels(y < 0 ? std::max(-120, y) : std::min(120, y - height + 1), true);
    // Comes after the scroll so that the selection extends to the text now under the pointer.
    if (auto position = positionAt(lastMousePoint_, true)) selection_.extend(*position);
    viewport()->update();
}

// Returns ranges as columns within the line, with search matches first and the selection after
// them.
std::vector<OutputLineLayout::Highlight> OutputTextView::highlightsFor(qint64 index, const OutputLineLayout& layout) {
    std::vector<OutputLineLayout::Highlight> result;
    const qint64 lineStart = entry_->lineStart(index);
    const qint64 lineEnd = lineStart + layout.plain().size();
    const OutputColors& colors = OutputColors::standard();
    if (!highlights_.empty()) {
        // Highlights are kept against the text before any trimming; shift them into today's offsets.
        const qint64 shift = entry_->trimmedLength();
        // Finds the first match ending after the line starts, which needs the matches sorted by
        // position. With 1000 characters trimmed and a line starting at 200, a match at 1205 is
        // shifted to 205 and so begins at column 5.
        auto it = std::lower_bound(highlights_.begin(), highlights_.end(), lineStart + shift,
                                   [](const OutputSearchMatch& m, qint64 value) { return m.start + m.length <= value; });
        for (; it != highlights_.end() && it->start - shift < lineEnd; ++it) {
            // A match reaching over a line break is cut to the part on this line.
            const qint64 from = std::max(it->start - shift, lineStart);
            const qint64 to = std::min(it->start - shift + it->length, lineEnd);
            if (from >= to) continue;
            const bool current = int(it - highlights_.begin()) == currentHighlight_;
            result.push_back({int(from - lineStart), int(to - from), current ? colors.currentMatch : colors.match,
                              current ? colors.currentMatchText : QColor()});
        }
    }
    if (!selection_.isEmpty()) {
        const auto [from, to] = selection_.ordered();
        const qint64 absolute = index + entry_->trimmedLines();
        if (absolute >= from.line && absolute <= to.line) {
            const int start = absolute == from.line ? from.column : 0;
            // Lines between the two ends are covered in full; a selection ending at column 0 adds
            // nothing to its last line.
            const int end = absolute == to.line ? to.column : int(layout.plain().size());
            if (end > start) result.push_back({start, end - start, colors.selection});
        }
    }
    return result;
}

void OutputTextView::showContextMenu(const QPoint& globalPosition) {
    if (menu_) menu_->close();
    QMenu* menu = design::buildMenu(contextMenuEntries(), this, [this](const design::MenuEntry& chosen) {
        triggerMenuEntry(static_cast<OutputMenuAction>(chosen.action));
    });
    // popup returns at once, so the menu outlives this call and deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu_ = menu;
    menu->popup(globalPosition);
}

void OutputTextView::triggerMenuEntry(OutputMenuAction action) {
    switch (action) {
    case OutputMenuAction::copy: copySelection(); break;
    case OutputMenuAction::copyAll: copyAllOutput(); break;
    // Only announces the request; the text shown is not touched here.
    case OutputMenuAction::clear: emit clearRequested(); break;
    }
}

} // namespace runyard
