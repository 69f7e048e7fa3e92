#pragma once
// The live output of one process: a scroll area that paints only the lines in view from the
// process's cached text (an OutputTextEntry in the application state's OutputTextCache).
//
// Synchronisation: each new output line only marks the view dirty; at most every 50 ms the view brings
// its cached text in step with the ring buffer, appending the new lines and trimming as many from the
// front, or rendering the whole buffer again when the generation, the font or the counters say so.
// Scrolling counts lines plus a pixel offset into the top line. The view follows the end of the
// output while the user stays at the bottom; every scroll by the user (wheel, scroll bar, keys,
// dragging a selection) decides following again, scrolls by the program never do.
#include <QAbstractScrollArea>
#include <QCache>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Runyard/detail/output/OutputContextMenu.h"
#include "Runyard/detail/output/OutputFont.h"
#include "Runyard/detail/output/OutputLineLayout.h"
#include "Runyard/detail/output/OutputSelection.h"
#include "Runyard/detail/text/OutputTextEntry.h"
#include "Runyard/detail/search/OutputSearchTarget.h"
#include "Runyard/engine/supervision/RunningProcess.h"

class QMenu;

namespace runyard {

class AppState;
class OutputSearchDriver;

class OutputTextView : public QAbstractScrollArea, private OutputSearchTarget {
    Q_OBJECT
    // Read by the window's Control-key handling: Ctrl+C copies rather than interrupts while it is set.
    Q_PROPERTY(QString selectedText READ selectedText)
  public:
    static constexpr int horizontalInset = 16;
    static constexpr int verticalInset = 8;
    static constexpr int syncInterval = 50;        // ms between synchronisations
    static constexpr int trackingDelay = 500;      // ms before user scrolls change following
    static constexpr int followThreshold = 20;     // px from the bottom that still counts as the end
    // A synchronisation takes its lines in batches and stops after the batch that used up its time,
    // so that other events run in between; the rest follows at once. Outside a catch-up (a backlog of
    // half the buffer or more) it also takes no more than maxLinesPerSync lines.
    static constexpr int64_t maxLinesPerSync = 16384;
    static constexpr int64_t linesPerBatch = 1024;
    static constexpr qint64 syncBudgetNanos = 4'000'000;
    static constexpr qint64 catchUpBudgetNanos = 5'000'000;
    // The monotonic clock, in nanoseconds, that a synchronisation's budget is measured on.
    using SyncClock = std::function<qint64()>;
    // The layout cache: at most 4000 ordinary lines, and one cost unit per started 128 characters (a
    // laid-out line keeps its text twice in UTF-16, so long lines hold about 2 MB at most).
    static constexpr qsizetype layoutCacheCost = 4000;
    static constexpr qsizetype layoutCostChars = 128;

    explicit OutputTextView(AppState& state, QWidget* parent = nullptr);
    ~OutputTextView() override;

    // Shows another process (null: nothing). Keeps the position of the one shown so far.
    void showProcess(const RunningProcessPtr& process);
    RunningProcessPtr process() const { return process_.lock(); }
    // Keeps the position and lets go of the cached text (the view is going away).
    void tearDown();

    // Synchronises now instead of at the next tick (benchmarks and tests).
    void syncNow();
    // Measures the synchronisations' budgets on another clock (tests: time that passes per reading, so
    // that what a tick takes does not depend on the machine's speed).
    void setSyncClock(SyncClock clock) { syncClock_ = std::move(clock); }

    // --- What tests and the pane read ---
    bool isFollowing() const { return following_; }
    qint64 lineCount() const { return entry_ ? entry_->lineCount() : 0; }
    // Index of the line at the top of the view.
    qint64 topLine() const;
    QString displayedText() const;
    bool hasSelection() const;
    QString selectedText() const;
    std::vector<design::MenuEntry> contextMenuEntries() const { return outputMenuEntries(hasSelection()); }
    void triggerMenuEntry(OutputMenuAction action);
    OutputTextEntry* entry() const { return entry_.get(); }
    qint64 textRevision() const { return textRevision_; }
    qint64 trimmedLength() const { return entry_ ? entry_->trimmedLength() : 0; }
    const OutputFont& outputFont() const { return font_; }
    OutputSearchDriver& search() { return *search_; }
    // Where a character of the displayed text is drawn (viewport coordinates); empty when it is not
    // in view.
    QRect characterRect(qint64 offset);
    // Measures of the last synchronisation and paint (benchmarks).
    struct Timings {
        qint64 syncs = 0, syncNanos = 0, worstSyncNanos = 0;
        qint64 fullRenders = 0, worstFullRenderNanos = 0;
        qint64 paints = 0, paintNanos = 0, worstPaintNanos = 0;
    };
    const Timings& timings() const { return timings_; }

    // --- Actions ---
    void selectAll();
    void clearSelection();
    void copySelection();
    // The rendered text of the whole output (without escape sequences).
    void copyAllOutput();
    void scrollToEnd();
    // Scrolls so that the top line is `line` (index), `pixelOffset` of it above the view.
    void scrollToLine(qint64 line, int pixelOffset = 0);

    // --- Search highlights (the search driver's primitives) ---
    // `matches` are offsets into the displayed text as it was when `trimmedBase` lines' worth of
    // text had been trimmed; trimming afterwards keeps them on the same characters.
    void applySearchHighlights(const std::vector<OutputSearchMatch>& matches, int currentIndex, qint64 trimmedBase);
    void clearSearchHighlights();
    bool hasSearchHighlights() const { return !highlights_.empty(); }
    void scrollToMatch(const OutputSearchMatch& match, qint64 trimmedBase);

  signals:
    void followingChanged(bool following);
    void clearRequested();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    // What the search driver drives.
    OutputTextEntry* searchedEntry() const override { return entry(); }
    qint64 searchedTextRevision() const override { return textRevision(); }
    void showSearchHighlights(const std::vector<OutputSearchMatch>& matches, int currentIndex,
                              qint64 trimmedBase) override {
        applySearchHighlights(matches, currentIndex, trimmedBase);
    }
    void removeSearchHighlights() override { clearSearchHighlights(); }
    void revealSearchMatch(const OutputSearchMatch& match, qint64 trimmedBase) override {
        scrollToMatch(match, trimmedBase);
    }
    struct Position {
        qint64 line = 0; // index
        int offset = 0;  // pixels of the line above the view
    };

    // Synchronisation (OutputTextViewSync.cpp).
    void markDirty();
    void syncOutput(bool scrollAfterSync);
    // Replaces the text by the buffer's lines; without them it only empties the text, and the lines
    // follow in batches.
    void fullRender(const RunningProcess& process, bool withLines);
    void appendLines(const RunningProcess& process, int64_t delta, int64_t taken);
    void finishSync(bool scrollAfterSync);
    void connectProcess(const RunningProcessPtr& process);

    // Layout and scrolling (OutputTextViewScrolling.cpp).
    OutputLineLayout* layoutOf(qint64 index);
    qreal lineHeight(qint64 index);
    qreal wrapWidth() const;
    qreal availableHeight() const;
    Position currentPosition() const;
    Position endPosition();
    Position normalized(qint64 line, qreal offset);
    qreal distance(Position from, Position to, qreal limit);
    void setPosition(Position position);
    void scrollByPixels(qreal pixels, bool byUser);
    void userScrolled();
    void setFollowing(bool following);
    void updateScrollBar();
    void clampPosition();
    void invalidateLayouts();
    struct VisibleLine {
        qint64 index;
        qreal top; // viewport y of the line's top
    };
    std::vector<VisibleLine> visibleLines();
    // Lays out what comes into view of long lines whose height was estimated, and places the view
    // again (at the end when following) until the lines in view keep their heights: the lines below
    // such a line are then drawn below its last row.
    void layOutVisibleLines();

    // Selection and links (OutputTextViewSelection.cpp).
    std::optional<OutputTextPosition> positionAt(const QPoint& point, bool clampToText);
    const OutputLink* linkAt(const QPoint& point);
    void selectWordAt(const OutputTextPosition& position);
    void selectLineAt(const OutputTextPosition& position);
    // Text selected with the pointer becomes the X11 primary selection, as in any terminal.
    void offerSelection();
    void autoScrollSelection();
    qint64 offsetOf(const OutputTextPosition& position) const;
    std::vector<OutputLineLayout::Highlight> highlightsFor(qint64 index, const OutputLineLayout& layout);
    void showContextMenu(const QPoint& globalPosition);

    AppState& state_;
    std::weak_ptr<RunningProcess> process_;
    std::shared_ptr<OutputTextEntry> entry_;
    std::vector<QMetaObject::Connection> processConnections_;
    OutputFont font_;
    bool dirty_ = false;
    QTimer syncTimer_;
    SyncClock syncClock_;
    // When a synchronisation last scrolled, updated the scroll bar and repainted.
    QElapsedTimer lastFinish_;
    QTimer trackingTimer_;
    bool trackingArmed_ = false;
    qint64 textRevision_ = 0;

    qint64 topAbsolute_ = 0; // top line as index + trimmed lines
    int pixelOffset_ = 0;
    bool following_ = true;
    bool settingScrollBar_ = false;
    // Laid-out lines by absolute line, bounded by their text: a line costs one per started
    // layoutCostChars characters, so the cache holds thousands of ordinary lines but only a few of the
    // 64 KiB pieces of an endless line (each keeps its text twice, in UTF-16).
    QCache<qint64, OutputLineLayout> layouts_;
    qint64 layoutEpoch_ = -1;
    qreal layoutWidth_ = -1;

    OutputSelection selection_;
    bool selecting_ = false;
    std::optional<QUrl> pressedLink_;
    QPoint pressPoint_;
    QPoint lastMousePoint_;
    QTimer autoScrollTimer_;
    QElapsedTimer lastDoubleClick_;
    QPoint lastDoubleClickPoint_;

    // Search highlights as absolute offsets (offset + trimmed length), sorted by start.
    std::vector<OutputSearchMatch> highlights_;
    int currentHighlight_ = -1;

    std::unique_ptr<OutputSearchDriver> search_;
    Timings timings_;
    QPointer<QMenu> menu_;
};

} // namespace runyard
