// Bringing the shown process's cached text in step with its ring buffer.
#include <QElapsedTimer>

#include "Runyard/detail/output/OutputTextView.h"
#include "Runyard/detail/search/OutputSearchDriver.h"
#include "Runyard/engine/state/AppState.h"

namespace runyard {

void OutputTextView::connectProcess(const RunningProcessPtr& process) {
    for (const auto& connection : processConnections_)
        disconnect(connection);
    processConnections_.clear();
    if (!process) return;
    // Fires once per output line: it only marks the view dirty.
    processConnections_.push_back(
        connect(process.get(), &RunningProcess::outputAppendCountChanged, this, &OutputTextView::markDirty));
    processConnections_.push_back(
        connect(process.get(), &RunningProcess::outputGenerationChanged, this, &OutputTextView::markDirty));
}

void OutputTextView::markDirty() {
    dirty_ = true;
    if (!syncTimer_.isActive()) syncTimer_.start(syncInterval);
}

void OutputTextView::showProcess(const RunningProcessPtr& process) {
    const RunningProcessPtr current = process_.lock();
    if (current && current == process) return;
    if (entry_ && current) entry_->scrollPosition = following_ ? std::nullopt
                                                               : std::optional(OutputTextEntry::ScrollPosition{
                                                                     topAbsolute_, pixelOffset_});
    syncTimer_.stop();
    search_->reset();
    selection_.clear();
    selecting_ = false;
    connectProcess(process);
    process_ = process;
    entry_.reset();
    layouts_.clear();
    ++textRevision_;
    if (!process) {
        search_->setSearchState(nullptr);
        updateScrollBar();
        viewport()->update();
        return;
    }
    OutputTextCache& cache = state_.outputTextCache();
    entry_ = std::dynamic_pointer_cast<OutputTextEntry>(cache.find(process->id()));
    if (!entry_) {
        entry_ = std::make_shared<OutputTextEntry>();
        cache.insert(process->id(), entry_);
    }
    topAbsolute_ = 0;
    pixelOffset_ = 0;
    syncOutput(false);
    // Restore where the user was, or follow the end.
    const auto saved = entry_->scrollPosition;
    setFollowing(!saved.has_value());
    if (saved) {
        topAbsolute_ = saved->absoluteLine;
        pixelOffset_ = saved->pixelOffset;
        clampPosition();
        // Nothing else may repaint: a stopped entry's text is already in step, so the view would
        // keep the frame of the process shown before.
        updateScrollBar();
        viewport()->update();
    } else {
        scrollToEnd();
    }
    search_->setSearchState(&process->searchState());
    search_->updateSearch();
}

void OutputTextView::tearDown() {
    showProcess(nullptr);
}

void OutputTextView::syncNow() {
    syncTimer_.stop();
    syncOutput(true);
}

void OutputTextView::syncOutput(bool scrollAfterSync) {
    const RunningProcessPtr process = process_.lock();
    if (!process || !entry_) return;
    const qint64 start = syncClock_();
    dirty_ = false;

    OutputFont font = OutputFont::fromSettings(state_.settingsStore());
    if (font.description != font_.description) {
        font_ = std::move(font);
        invalidateLayouts();
    }
    const RingBuffer<OutputLine>& buffer = process->outputBuffer();
    const int64_t count = buffer.count();
    const int64_t appendCount = process->outputAppendCount();
    const int64_t generation = process->outputGeneration();
    const int64_t delta = appendCount - entry_->appendCount;
    const bool sameText = entry_->generation == generation && entry_->fontDescription == font_.description;
    const bool incremental = sameText && delta >= 0 && (delta < count || delta == 0);
    // A burst of a whole buffer or more on a tick while following: the text is rendered afresh, but
    // its lines go in batch by batch like a backlog, so that rendering a large buffer does not hold
    // up the event loop in one piece. (A switch, a clear or a font change renders at once and keeps
    // the line on top.)
    const bool renderInBatches = !incremental && sameText && delta > 0 && scrollAfterSync && following_;
    // The lines still to take from the newest end of the buffer.
    int64_t pending = delta;
    int64_t taken = delta;
    if (incremental || renderInBatches) {
        if (delta == 0) return;
        if (renderInBatches) {
            fullRender(*process, false);
            pending = count;
        }
        // A tick takes a bounded number of lines, batch by batch until its time is used up; the rest
        // follow at once, after other events ran. A backlog of half the buffer or more has a longer
        // budget and no cap on its lines, lest it grow into a full render.
        taken = 0;
        const bool catchingUp = pending * 2 >= count;
        const int64_t limit = catchingUp ? pending : std::min<int64_t>(pending, maxLinesPerSync);
        const qint64 budget = catchingUp ? catchUpBudgetNanos : syncBudgetNanos;
        while (taken < limit) {
            const int64_t batch = std::min<int64_t>(linesPerBatch, limit - taken);
            appendLines(*process, pending - taken, batch);
            taken += batch;
            if (syncClock_() - start >= budget) break;
        }
        if (taken < pending) {
            dirty_ = true;
            syncTimer_.start(0);
        }
    } else {
        fullRender(*process, true);
        pending = taken = count;
    }
    entry_->appendCount = appendCount - (pending - taken);
    entry_->generation = generation;
    entry_->fontDescription = font_.description;

    const qint64 nanos = syncClock_() - start;
    ++timings_.syncs;
    timings_.syncNanos += nanos;
    timings_.worstSyncNanos = std::max(timings_.worstSyncNanos, nanos);
    if (!incremental) {
        ++timings_.fullRenders;
        timings_.worstFullRenderNanos = std::max(timings_.worstFullRenderNanos, nanos);
    }
    // While a backlog is being taken in tick by tick, scrolling, the scroll bar, the repaint and the
    // re-search wait for the tick that catches up (laying out lines that the next tick scrolls past
    // is wasted), but never longer than a synchronisation interval.
    if (taken < pending && lastFinish_.isValid() && lastFinish_.elapsed() < syncInterval) return;
    lastFinish_.start();
    finishSync(scrollAfterSync);
}

void OutputTextView::appendLines(const RunningProcess& process, int64_t delta, int64_t taken) {
    const RingBuffer<OutputLine>& buffer = process.outputBuffer();
    const int64_t count = buffer.count();
    const int64_t excess = taken + entry_->lineCount() - count;
    entry_->append(buffer, count - delta, count - delta + taken);
    if (excess >= 1) {
        entry_->trimFront(excess);
        selection_.trimBefore(entry_->trimmedLines());
        // The lines in view stay where they are; a top line that was trimmed gives way to the first.
        if (topAbsolute_ < entry_->trimmedLines()) {
            topAbsolute_ = entry_->trimmedLines();
            pixelOffset_ = 0;
        }
    }
}

void OutputTextView::fullRender(const RunningProcess& process, bool withLines) {
    clearSearchHighlights();
    const qint64 topIndex = std::max<qint64>(0, topAbsolute_ - entry_->trimmedLines());
    if (withLines) entry_->replaceAll(process.outputBuffer());
    else entry_->clear();
    ++textRevision_;
    invalidateLayouts();
    selection_.clear();
    // The same line number stays on top (a font change or a clear keeps the place); text that is
    // still to come in batches is followed to its end.
    topAbsolute_ = withLines ? topIndex : 0;
    pixelOffset_ = withLines ? pixelOffset_ : 0;
    clampPosition();
}

void OutputTextView::finishSync(bool scrollAfterSync) {
    if (search_->afterSync()) {
        // With the find bar open the view never jumps to the end.
        updateScrollBar();
        viewport()->update();
        return;
    }
    if (scrollAfterSync && following_) scrollToEnd();
    else clampPosition();
    updateScrollBar();
    viewport()->update();
}

} // namespace runyard
