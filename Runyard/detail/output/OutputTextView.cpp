/*
 * Sets up the output view, paints the lines in view and turns wheel, keys and mouse into
 * scrolling, selection and opened links. The text comes from `entry_`, which is null while nothing
 * is shown, and each line is drawn and hit-tested through the layout that layoutOf() supplies.
 * Handlers change the scroll position, the selection or the highlights and then ask for a repaint;
 * paintEvent reads that state afresh. Search matches and the top line are stored with the trimmed
 * amount added, so they must be converted before they are used on the current text.
 */
#include "Runyard/detail/output/OutputTextView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>
#include <cmath>

#include "Runyard/detail/search/OutputSearchDriver.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/services/UiServices.h"

namespace runyard {

// The default clock is the current monotonic time in nanoseconds, taken from a QDeadlineTimer set
// to now.
OutputTextView::OutputTextView(AppState& state, QWidget* parent)
    : QAbstractScrollArea(parent), state_(state), syncClock_([] { return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs(); }), layouts_(layoutCacheCost) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Process output"));
    setAccessibleDescription(QStringLiteral("Terminal output from the running command"));
    viewport()->setCursor(Qt::IBeamCursor);
    // Without tracking, moves arrive only while a button is down, and the cursor could not change
    // over links.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Qt does not clear the viewport before painting, so paintEvent has to fill all of it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, OutputColors::standard().background);
    palette.setColor(QPalette::Window, OutputColors::standard().background);
    viewport()->setPalette(palette);
    setPalette(palette);
    setAutoFillBackground(true);

    font_ = OutputFont::fromSettings(state_.settingsStore());

    syncTimer_.setSingleShot(true);
    syncTimer_.setInterval(syncInterval);
    connect(&syncTimer_, &QTimer::timeout, this, [this] { syncOutput(true); });

    // User scrolls only decide following once the view has settled.
    trackingTimer_.setSingleShot(true);
    trackingTimer_.setInterval(trackingDelay);
    connect(&trackingTimer_, &QTimer::timeout, this, [this] { trackingArmed_ = true; });
    trackingTimer_.start();

    // Repeats while the pointer is held above or below the view, because a mouse at rest sends no
    // move events to scroll by.
    autoScrollTimer_.setInterval(50);
    connect(&autoScrollTimer_, &QTimer::timeout, this, &OutputTextView::autoScrollSelection);

    // The target base is private, so the conversion is possible only inside the class.
    search_ = std::make_unique<OutputSearchDriver>(static_cast<OutputSearchTarget&>(*this), this);
}

OutputTextView::~OutputTextView() {
    // The driver works on this view, so it goes first, while the state it refers to still exists.
    search_.reset();
    // The position is kept only for a process that still exists. A following view stores none, and
    // otherwise the absolute line is stored, which later trimming does not shift.
    if (entry_ && !process_.expired())
        entry_->scrollPosition =
            following_ ? std::nullopt : std::optional(OutputTextEntry::ScrollPosition{topAbsolute_, pixelOffset_});
}

QString OutputTextView::displayedText() const {
    return entry_ ? entry_->displayedText() : QString();
}

QRect OutputTextView::characterRect(qint64 offset) {
    if (!entry_ || entry_->lineCount() == 0) return {};
    const qint64 index = entry_->lineAt(offset);
    const int column = int(offset - entry_->lineStart(index));
    // Only lines in view are searched, so a character elsewhere gives an empty rectangle. A line
    // whose top is at -30 puts a row at 40 in the line at 10 in the viewport, plus the left inset
    // for x.
    for (const VisibleLine& line : visibleLines()) {
        if (line.index != index) continue;
        OutputLineLayout* layout = layoutOf(index);
        const QRectF rect = layout->rangeRect(column, 1);
        return rect.translated(horizontalInset, line.top).toAlignedRect();
    }
    return {};
}

void OutputTextView::applySearchHighlights(const std::vector<OutputSearchMatch>& matches, int currentIndex,
                                           qint64 trimmedBase) {
    highlights_.clear();
    highlights_.reserve(matches.size());
    // The end of the text in absolute offsets, to compare with the absolute matches below. A match
    // at 100 found with 500 characters trimmed is stored as 600; once 550 are trimmed, it stands
    // at 50 in the displayed text.
    const qint64 textLength = entry_ ? entry_->textLength() + entry_->trimmedLength() : 0;
    int current = -1;
    for (size_t i = 0; i < matches.size(); ++i) {
        const OutputSearchMatch absolute{matches[i].start + trimmedBase, matches[i].length};
        // Ranges outside the text are skipped; the others are still highlighted.
        if (matches[i].start < 0 || absolute.start + absolute.length > textLength) continue;
        // Skipped matches shift the later ones: if match 0 is dropped, current match 2 becomes
        // highlight 1. If the current match itself is dropped, none is current.
        if (int(i) == currentIndex) current = int(highlights_.size());
        highlights_.push_back(absolute);
    }
    currentHighlight_ = current;
    viewport()->update();
}

void OutputTextView::clearSearchHighlights() {
    if (highlights_.empty()) return;
    highlights_.clear();
    currentHighlight_ = -1;
    viewport()->update();
}

void OutputTextView::scrollToMatch(const OutputSearchMatch& match, qint64 trimmedBase) {
    if (!entry_ || entry_->lineCount() == 0) return;
    // Back to an offset in the present text. It is negative when the match has been trimmed away
    // since, and the view then stays where it is.
    const qint64 offset = match.start + trimmedBase - entry_->trimmedLength();
    if (offset < 0 || offset > entry_->textLength()) return;
    const qint64 index = entry_->lineAt(offset);
    OutputLineLayout* layout = layoutOf(index);
    if (!layout) return;
    const QRectF rect = layout->rangeRect(int(offset - entry_->lineStart(index)), int(match.length));
    // The first line's scroll offsets include the inset above its text, which the layout does not
    // know of.
    const qreal rowTop = rect.top() + (index == 0 ? verticalInset : 0);
    const qreal margin = 40;
    const Position current = currentPosition();
    const Position row = normalized(index, rowTop);
    // A row less than 40 px below the top edge counts as above too, so that a match keeps some
    // context over it.
    const bool above = row.line < current.line || (row.line == current.line && row.offset < current.offset + margin);
    // How far the row's lower edge and its margin reach down the view. If a row 20 px high at 100
    // in its line does not fit a view of 600, the new offset is 100 + 20 + 40 - 600 = -440 from
    // that line, and the match ends 40 px above the bottom.
    const qreal below = above ? 0 : distance(current, row, viewport()->height()) + rect.height() + margin;
    if (above) setPosition(normalized(index, rowTop - margin));
    else if (below > viewport()->height()) setPosition(normalized(index, rowTop + rect.height() + margin - viewport()->height()));
}

// Accepting a ShortcutOverride makes Qt send the key here as a normal key press instead of
// triggering a shortcut. Ctrl+C without a selection is not claimed and stays available to the
// window.
bool OutputTextView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // Copy and select-all belong to the view while it has something to act on.
        if (modifiers == Qt::ControlModifier &&
            ((key->key() == Qt::Key_C && hasSelection()) || key->key() == Qt::Key_A)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void OutputTextView::paintEvent(QPaintEvent*) {
    QElapsedTimer clock;
    clock.start();
    QPainter painter(viewport());
    const OutputColors& colors = OutputColors::standard();
    painter.fillRect(viewport()->rect(), colors.background);
    if (entry_) {
        // Has to come before visibleLines(): real heights replace estimates here and can move the
        // lines below.
        layOutVisibleLines();
        const qreal height = viewport()->height();
        for (const VisibleLine& line : visibleLines()) {
            OutputLineLayout* layout = layoutOf(line.index);
            if (!layout) continue;
            const std::vector<OutputLineLayout::Highlight> highlights = highlightsFor(line.index, *layout);
            // The clip is given in the line's own coordinates: a line with its top at -30 in a
            // view of 600 paints from 30 to 630.
            layout->paint(painter, QPointF(horizontalInset, line.top), -line.top, height - line.top, highlights);
        }
    }
    const qint64 nanos = clock.nsecsElapsed();
    ++timings_.paints;
    timings_.paintNanos += nanos;
    timings_.worstPaintNanos = std::max(timings_.worstPaintNanos, nanos);
}

// While the find bar is open even a following view keeps its place, so that the match being looked
// at does not scroll away.
void OutputTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The same top line stays on top at the new width; a following view stays at the end.
    if (following_ && !search_->isFindBarOpen()) scrollToEnd();
    else clampPosition();
    updateScrollBar();
    viewport()->update();
}

void OutputTextView::wheelEvent(QWheelEvent* event) {
    // Qt's deltas are positive towards the top and `pixels` towards the bottom, hence the minus
    // signs. A wheel step is 120 units and moves three lines: 54 px at a line spacing of 18.
    qreal pixels = 0;
    if (!event->pixelDelta().isNull()) pixels = -event->pixelDelta().y();
    else pixels = -event->angleDelta().y() / 120.0 * 3 * QFontMetricsF(font_.regular).lineSpacing();
    if (pixels != 0) scrollByPixels(pixels, true);
    event->accept();
}

void OutputTextView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const qreal line = QFontMetricsF(font_.regular).lineSpacing();
    // A page leaves one line of the previous one in view, and is at least a line in a very low
    // window.
    const qreal page = std::max<qreal>(line, viewport()->height() - line);
    if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_C && hasSelection()) {
        copySelection();
        return event->accept();
    }
    if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_A) {
        selectAll();
        return event->accept();
    }
    if (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Up: scrollByPixels(-line, true); return event->accept();
        case Qt::Key_Down: scrollByPixels(line, true); return event->accept();
        case Qt::Key_PageUp: scrollByPixels(-page, true); return event->accept();
        case Qt::Key_PageDown: scrollByPixels(page, true); return event->accept();
        case Qt::Key_Home:
            setPosition({0, 0});
            // setPosition() does not count as scrolling by the user; this call lets the key decide
            // following.
            userScrolled();
            return event->accept();
        case Qt::Key_End:
            scrollToEnd();
            userScrolled();
            return event->accept();
        default: break;
        }
    }
    // Keys not used here, among them Ctrl+C without a selection, go on to the parent.
    event->ignore();
}

void OutputTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    const auto position = positionAt(point, true);
    if (!position) {
        selection_.clear();
        viewport()->update();
        return;
    }
    // A third click soon after a double click selects the whole line.
    if (lastDoubleClick_.isValid() && lastDoubleClick_.elapsed() < QApplication::styleHints()->mouseDoubleClickInterval() &&
        (point - lastDoubleClickPoint_).manhattanLength() < QApplication::startDragDistance() * 2) {
        // A fourth click then starts an ordinary selection instead of taking the line again.
        lastDoubleClick_.invalidate();
        selectLineAt(*position);
        selecting_ = false;
        offerSelection();
        return;
    }
    const OutputLink* link = linkAt(point);
    // The URL is copied because the link belongs to a cached layout that may be gone by the
    // release.
    pressedLink_ = link ? std::optional<QUrl>(link->url) : std::nullopt;
    pressPoint_ = point;
    lastMousePoint_ = point;
    // Shift keeps the anchor and moves the caret; without an anchor the old caret becomes the
    // anchor.
    if (event->modifiers() & Qt::ShiftModifier) selection_.extend(*position);
    else selection_.start(*position);
    selecting_ = true;
    viewport()->update();
}

void OutputTextView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (!selecting_) {
        viewport()->setCursor(linkAt(point) ? Qt::PointingHandCursor : Qt::IBeamCursor);
        return;
    }
    lastMousePoint_ = point;
    // Once the pointer has gone this far the press is a drag, and moving back does not make it a
    // click on the link again.
    if ((point - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) pressedLink_.reset();
    if (auto position = positionAt(point, true)) selection_.extend(*position);
    if (point.y() < 0 || point.y() >= viewport()->height()) {
        if (!autoScrollTimer_.isActive()) autoScrollTimer_.start();
    } else {
        autoScrollTimer_.stop();
    }
    viewport()->update();
}

void OutputTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
    const bool selected = selecting_;
    selecting_ = false;
    autoScrollTimer_.stop();
    // Double and triple clicks have already offered their selection and cleared `selecting_`, so
    // their release does not offer it again.
    if (selected) offerSelection();
    if (pressedLink_) {
        const QUrl url = *pressedLink_;
        pressedLink_.reset();
        // Only web and mail links are opened.
        if (selection_.isEmpty() && OutputLinkDetector::isOpenableScheme(url)) ui::uiServices().launcher->openUrl(url);
    }
}

void OutputTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    // Keeps the release that ends the double click from opening a link.
    pressedLink_.reset();
    if (auto position = positionAt(point, true)) selectWordAt(*position);
    selecting_ = false;
    offerSelection();
    // Starts the time in which mousePressEvent takes a nearby press as the third click.
    lastDoubleClick_.start();
    lastDoubleClickPoint_ = point;
}

void OutputTextView::contextMenuEvent(QContextMenuEvent* event) {
    showContextMenu(event->globalPos());
    event->accept();
}

} // namespace runyard
