#include "shared/runtime/OutputWriter.h"

#include <pthread.h>

#include <algorithm>

namespace runyard {

OutputWriter::OutputWriter(std::shared_ptr<OutputStore> store, std::string runId, int64_t nextSeq,
                           bool suspended, size_t byteBound)
    : store_(std::move(store)), runId_(std::move(runId)), byteBound_(std::max<size_t>(byteBound, 1)),
      nextSeq_(nextSeq), suspended_(suspended), lastTake_(std::chrono::steady_clock::now()) {
    thread_ = std::thread([this] { run(); });
}

OutputWriter::~OutputWriter() {
    stopThread();
}

std::string OutputWriter::dropNoticeText(int64_t dropped, const std::string& storeError) {
    if (!storeError.empty())
        return OutputStore::dropNoticePrefix + std::to_string(dropped) +
               " line(s) dropped \u2014 the output store could not be written: " + storeError;
    return OutputStore::dropNoticePrefix + std::to_string(dropped) + OutputStore::dropNoticeSuffix;
}

void OutputWriter::setStoreFailureListener(StoreFailureListener listener) {
    std::lock_guard guard(lock_);
    storeFailureListener_ = std::move(listener);
}

void OutputWriter::beginRunWithFirstWrite(OutputRun run, int64_t keepRuns) {
    std::lock_guard guard(lock_);
    runToBegin_ = std::move(run);
    keepRuns_ = keepRuns;
}

void OutputWriter::run() {
    pthread_setname_np(pthread_self(), "runyard-output");
    auto deadline = std::chrono::steady_clock::now() + flushInterval;
    std::unique_lock lock(lock_);
    while (true) {
        wake_.wait_until(lock, deadline, [this] { return stopping_ || flushRequested_; });
        if (stopping_) return;
        const auto now = std::chrono::steady_clock::now();
        if (!flushRequested_ && now < deadline) continue;
        flushRequested_ = false;
        if (now >= deadline) {
            deadline += flushInterval;
            if (deadline <= now) deadline = now + flushInterval; // fell behind: do not flush in a burst
        }
        lock.unlock();
        writeBatch(false);
        lock.lock();
        ++threadRounds_;
    }
}

void OutputWriter::stopThread() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

namespace {

// Emptied blocks kept for reuse, and the largest room one may keep: a block that held a long line
// gives its memory back.
constexpr size_t spareBlockCount = 8;
constexpr size_t spareBlockBytes = 1048576;
// The most lines that single appends add to one waiting block (a batch takes whole blocks).
constexpr size_t joinedBlockLines = 1024;

} // namespace

void OutputWriter::recycle(OutputLineBlock&& lines) {
    // Under the lock.
    if (spareBlocks_.size() >= spareBlockCount || lines.capacityBytes() > spareBlockBytes) return;
    lines.clear();
    spareBlocks_.push_back(std::move(lines));
}

void OutputWriter::removeFront(size_t count) {
    // Under the lock.
    PendingBlock& front = blocks_.front();
    waitingBytes_ -= front.bytes(front.gone, front.gone + count);
    front.gone += count;
    count_ -= count;
    if (front.gone == front.lines.lineCount()) {
        waitingBytes_ -= blockBookkeepingBytes;
        recycle(std::move(front.lines));
        blocks_.pop_front();
    } else if (front.lines.bytes(0, front.gone) > spareBlockBytes) {
        // A long line's memory goes now, not when the rest of its block does.
        front.lines.eraseFront(front.gone);
        front.firstSeq += static_cast<int64_t>(front.gone);
        front.gone = 0;
    }
}

void OutputWriter::noteLoss(int64_t seq, Timestamp timestamp) {
    // Under the lock. One notice stands for a loss however long it goes on: where it began, or, when
    // the last batch stored ended with the notice of a loss that nothing stored has ended since, in that
    // notice's place. It carries the time of the latest drop.
    if (!noticePending_) {
        noticeSeq_ = openNoticeSeq_.value_or(seq);
        noticeReplaces_ = openNoticeSeq_.has_value();
        noticePending_ = true;
    }
    noticeTime_ = timestamp;
    if (!storeFailing_) storeError_.clear(); // the latest loss is a flood's
}

void OutputWriter::passOverToRunCap() {
    // Under the lock. The cap keeps the run's newest lines: waiting lines beyond that number would be
    // deleted by the write that stores the newer ones, and so would every line stored before them. A
    // pending notice takes one of the places.
    const int64_t keep = std::max<int64_t>(store_->linesPerRunCap() - (noticePending_ ? 1 : 0), 1);
    while (static_cast<int64_t>(count_) > keep) {
        const PendingBlock& front = blocks_.front();
        const size_t n = std::min(count_ - static_cast<size_t>(keep), front.liveCount());
        if (passedOver_ == 0) passedFrom_ = front.liveFirstSeq();
        passedOver_ += static_cast<int64_t>(n);
        removeFront(n);
        // More lines wait than the run keeps: whatever is written now would be deleted by the lines
        // still coming. The writer holds them as during a flood; a burst that ends sooner is written
        // once, by the close that follows it.
        flooding_ = true;
    }
}

void OutputWriter::dropToByteBound(Timestamp timestamp) {
    // Under the lock. The batch being written cannot be dropped; the oldest waiting lines can.
    while (waitingBytes_ + writingBytes_ > byteBound_ && count_ > 1) {
        if (passedOver_ > 0) {
            // The lines passed over were older than lines that are now lost: the cap would no longer
            // have trimmed them, so they are lost too, and the loss begins with them.
            noteLoss(passedFrom_, timestamp);
            droppedLines_ += passedOver_;
            passedOver_ = 0;
        }
        const PendingBlock& front = blocks_.front();
        noteLoss(front.liveFirstSeq(), timestamp);
        const size_t excess = waitingBytes_ + writingBytes_ - byteBound_;
        size_t n = 0, bytes = 0;
        while (n < front.liveCount() && bytes < excess && count_ - n > 1) {
            bytes += front.bytes(front.gone + n, front.gone + n + 1);
            ++n;
        }
        droppedLines_ += static_cast<int64_t>(n);
        removeFront(n);
    }
}

void OutputWriter::pushBlock(OutputLineBlock&& lines, OutputStreamKind stream, Timestamp timestamp) {
    // Under the lock.
    const size_t count = lines.lineCount(), bytes = lines.bytes();
    blocks_.push_back(PendingBlock{std::move(lines), nextSeq_, timestamp, stream, 0});
    waitingBytes_ += blockBookkeepingBytes;
    admitted(count, bytes, timestamp);
}

void OutputWriter::admitted(size_t count, size_t bytes, Timestamp timestamp) {
    // Under the lock.
    if (count_ == 0 && passedOver_ == 0) waitingSince_ = std::chrono::steady_clock::now();
    waitingBytes_ += bytes + count * lineBookkeepingBytes;
    nextSeq_ += static_cast<int64_t>(count);
    count_ += count;
    arrivedSinceTake_ += static_cast<int64_t>(count);
    passOverToRunCap();
    dropToByteBound(timestamp);
}

bool OutputWriter::wantsEarlyFlush() {
    // During a flood the writer's thread takes its turns by the clock.
    if (count_ < earlyFlushThreshold || flushRequested_ || suspended_ || flooding_) return false;
    flushRequested_ = true;
    return true;
}

void OutputWriter::append(std::string text, OutputStreamKind stream, Timestamp timestamp) {
    bool wakeWriter = false;
    {
        std::lock_guard guard(lock_);
        if (closed_) return;
        if (!blocks_.empty() && blocks_.back().stream == stream && blocks_.back().timestamp == timestamp &&
            blocks_.back().lines.lineCount() < joinedBlockLines) {
            // Lines of one stream and millisecond appended one by one share a block, as the lines of one
            // read do.
            blocks_.back().lines.add(text);
            admitted(1, text.size(), timestamp);
        } else {
            pushBlock(OutputLineBlock::ofLine(std::move(text)), stream, timestamp);
        }
        wakeWriter = wantsEarlyFlush();
    }
    if (wakeWriter) wake_.notify_one();
}

void OutputWriter::appendBatch(OutputLineBlock& lines, OutputStreamKind stream, Timestamp timestamp) {
    if (lines.empty()) return;
    bool wakeWriter = false;
    {
        std::lock_guard guard(lock_);
        if (closed_) {
            lines.clear();
            return;
        }
        pushBlock(std::move(lines), stream, timestamp);
        if (!spareBlocks_.empty()) {
            lines = std::move(spareBlocks_.back());
            spareBlocks_.pop_back();
        } else {
            lines = OutputLineBlock();
        }
        wakeWriter = wantsEarlyFlush();
    }
    if (wakeWriter) wake_.notify_one();
}

void OutputWriter::flush() {
    writeBatch(true);
}

bool OutputWriter::writeBatch(bool force) {
    std::lock_guard writing(writeLock_);
    Batch batch;
    if (!takeBatch(force, batch)) return false;
    storeBatch(batch);
    return true;
}

bool OutputWriter::takeBatch(bool force, Batch& batch) {
    std::lock_guard guard(lock_);
    if (suspended_) return false;
    if (count_ == 0 && !noticePending_ && passedOver_ == 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!force && flooding_ && now - waitingSince_ < floodHold) return false;
    batch.arrived = arrivedSinceTake_;
    batch.arrivedOver = now - lastTake_;
    arrivedSinceTake_ = 0;
    lastTake_ = now;
    const int64_t firstLineSeq = blocks_.empty() ? nextSeq_ : blocks_.front().liveFirstSeq();
    batch.passedOver = passedOver_;
    batch.firstSeq = passedOver_ > 0 ? passedFrom_ : firstLineSeq;
    if (noticePending_) {
        // The notice stands where the loss began, unless lines after the loss were passed over: all
        // before them goes with this batch, and the notice stands just before the lines kept, in the
        // place of the last line passed over.
        int64_t seq = noticeSeq_;
        batch.noticeReplaces = noticeReplaces_;
        if (passedOver_ > 0) {
            seq = firstLineSeq - 1;
            batch.noticeReplaces = false;
        }
        batch.notice = OutputLineRecord{{}, seq, noticeTime_, "sys", dropNoticeText(droppedLines_, storeError_)};
        batch.firstSeq = noticeSeq_;
        noticePending_ = noticeReplaces_ = false;
    }
    passedOver_ = 0;
    batch.runToBegin = runToBegin_;
    batch.openNoticeBefore = openNoticeSeq_;
    if (count_ > 0) openNoticeSeq_.reset(); // lines stored after it end the loss it reports
    batch.blocks.swap(blocks_);
    batch.lines = count_;
    writingBytes_ = waitingBytes_;
    count_ = 0;
    waitingBytes_ = 0;
    return true;
}

void OutputWriter::storeBatch(Batch& batch) {
    // The rows are laid out outside the lock, the oldest first, as views of the blocks' own text, which
    // stays put until the batch is stored. Buffered lines leave the run id empty: the store writes them
    // under the writer's run.
    std::vector<OutputLineView> views; // the rows of one transaction
    {
        std::lock_guard guard(lock_);
        views.swap(spareViews_); // keeps an emptied chunk's capacity
    }
    const size_t total = batch.lines + (batch.notice ? 1 : 0);
    views.reserve(std::min(chunkLines, total));
    // The rows are laid out a chunk at a time, so that the views written stay in the cache.
    size_t blockIndex = 0, lineIndex = batch.blocks.empty() ? 0 : batch.blocks.front().gone;
    const auto layOutChunk = [&](size_t done) {
        views.clear();
        if (done == 0 && batch.notice) views.push_back(OutputLineView::of(*batch.notice));
        while (views.size() < chunkLines && blockIndex < batch.blocks.size()) {
            const PendingBlock& block = batch.blocks[blockIndex];
            const std::string_view stream = rawValue(block.stream);
            const size_t end = std::min(block.lines.lineCount(), lineIndex + (chunkLines - views.size()));
            for (; lineIndex < end; ++lineIndex)
                views.push_back(OutputLineView{{}, block.firstSeq + static_cast<int64_t>(lineIndex),
                                               block.timestamp, stream, block.lines.line(lineIndex)});
            if (lineIndex == block.lines.lineCount() && ++blockIndex < batch.blocks.size())
                lineIndex = batch.blocks[blockIndex].gone;
        }
    };
    // Written in transactions of at most chunkLines rows, the oldest first. When lines were passed over
    // before the batch, every line stored before it goes with the first. When lines are passed over
    // again while the batch is written, the rest of it would be deleted with them: it is passed over too.
    size_t done = 0;
    bool failed = false, abandoned = false;
    int64_t capRemoved = 0, restFirstSeq = 0;
    std::string error;
    while (done < total) {
        layOutChunk(done);
        const std::span<const OutputLineView> chunk(views);
        try {
            capRemoved += store_->dbPool().write([&](db::Connection& c) {
                int64_t removed = 0;
                if (done == 0) {
                    if (batch.runToBegin) OutputStore::insertRun(c, *batch.runToBegin);
                    // A notice of a loss that goes on replaces the stored one.
                    if (batch.noticeReplaces) OutputStore::removeLine(c, runId_, batch.notice->seq);
                    if (batch.passedOver > 0) removed += OutputStore::removeLinesBefore(c, runId_, chunk.front().seq);
                }
                return removed + store_->appendLines(c, chunk, runId_);
            });
        } catch (const std::exception& failure) {
            failed = true;
            error = failure.what();
            restFirstSeq = chunk.front().seq;
            break;
        }
        done += chunk.size();
        if (done < total) {
            std::lock_guard guard(lock_);
            if (passedOver_ > 0) {
                abandoned = true;
                break;
            }
        }
    }
    const auto linesIn = [&](size_t from) { // lines (not the notice) from row `from` on
        return static_cast<int64_t>(total - from) - (batch.notice && from == 0 ? 1 : 0);
    };
    const int64_t rest = linesIn(done);
    const bool linesStored = linesIn(0) > rest;
    // Whoever listens hears of the change (outside the lock): storing began to fail, or works again.
    std::function<void()> tellListener;
    views.clear();
    bool checkSize = false;
    const bool runBegun = batch.runToBegin && done > 0;
    int64_t keepRuns = 0;
    {
        std::lock_guard guard(lock_);
        writingBytes_ = 0;
        if (runBegun) {
            runToBegin_.reset();
            keepRuns = keepRuns_;
        }
        if (failed) {
            // The rest of the batch is lost, and with the first write the lines passed over for it
            // (nothing newer is stored). Lines count, not a notice; the loss begins where the rest does,
            // and goes on into any drop since, which began right after it.
            const int64_t lost = rest + (done == 0 ? batch.passedOver : 0);
            droppedLines_ += lost;
            openNoticeSeq_ = done == 0 ? batch.openNoticeBefore : std::nullopt;
            noticePending_ = false;
            noteLoss(done == 0 ? batch.firstSeq : restFirstSeq, platform::now());
            storeError_ = error;
            passOverToRunCap(); // the notice takes a place of its own
            if (!storeFailing_) {
                storeFailing_ = true;
                lostWhileFailing_ = 0;
                if (storeFailureListener_.failing)
                    tellListener = [listener = storeFailureListener_.failing, error] { listener(error); };
            }
            lostWhileFailing_ += lost;
        } else {
            if (batch.notice && batch.lines == 0) openNoticeSeq_ = batch.notice->seq;
            // A notice once stored with lines after it is final: a reader may have read it already, so
            // it is never stored again elsewhere. When the lines passed over now take it with them, the
            // cap trims it as it trims any line; the writer's total goes on in the next notice.
            if (abandoned) passedOverLines_ += rest;
        }
        if (!failed || done > 0) passedOverLines_ += batch.passedOver;
        if (linesStored) {
            // Storing works again once lines are stored: a notice alone may fit where lines do not.
            if (!noticePending_ && !failed) storeError_.clear();
            if (storeFailing_ && !failed) {
                storeFailing_ = false;
                if (storeFailureListener_.recovered)
                    tellListener = [listener = storeFailureListener_.recovered, lost = lostWhileFailing_] {
                        listener(lost);
                    };
            }
            size_t textBytes = 0;
            for (const PendingBlock& block : batch.blocks)
                textBytes += block.lines.bytes(block.gone, block.lines.lineCount());
            bytesSinceSizeCheck_ += static_cast<int64_t>(textBytes);
            if (bytesSinceSizeCheck_ >= sizeCheckInterval()) {
                bytesSinceSizeCheck_ = 0;
                checkSize = true;
            }
        }
        // A flood: the run is over its cap and the lines of this batch came faster than the cap a
        // second, or lines were passed over while it was written. It ends at the first batch that finds
        // them slower, or that fails.
        const auto perSecond = std::chrono::steady_clock::duration(std::chrono::seconds(1)).count();
        flooding_ = !failed && ((capRemoved > 0 && batch.arrived * perSecond >
                                                       store_->linesPerRunCap() *
                                                           std::max<int64_t>(batch.arrivedOver.count(), 1)) ||
                                passedOver_ > 0);
        if (views.capacity() > spareViews_.capacity()) spareViews_.swap(views);
        for (PendingBlock& block : batch.blocks)
            recycle(std::move(block.lines));
    }
    if (tellListener) tellListener();
    if (runBegun) {
        try {
            store_->applyRetention(*batch.runToBegin, keepRuns);
        } catch (const std::exception&) {
        }
    }
    if (checkSize) keepStoreUnderSizeCap();
}

int64_t OutputWriter::sizeCheckInterval() const {
    // Once the run trims its own lines it checks eight times as often, so that each trim deletes a few
    // thousand lines at a time: under a sustained flood a larger delete holds the writer up long enough
    // for the buffer to overflow.
    const int64_t interval = std::max<int64_t>(1, std::min(sizeCheckBytes, store_->sizeLimit() / 16));
    return trimming_ ? std::max<int64_t>(1, interval / 8) : interval;
}

void OutputWriter::keepStoreUnderSizeCap() {
    // One run must not take the store past its size cap: once the finished runs are gone, this run's
    // oldest stored lines go, and a notice in their place reports them with every other drop.
    OutputStore::SizeTrim trim;
    try {
        trim = store_->keepUnderSizeCap(runId_, store_->sizeLimit());
    } catch (const std::exception&) {
        return;
    }
    if (trim.lastSeq == 0) return;
    std::string text;
    {
        std::lock_guard guard(lock_);
        trimming_ = true;
        droppedLines_ += trim.droppedLines;
        trimmedLines_ += trim.droppedLines;
        text = dropNoticeText(droppedLines_);
    }
    const OutputLineRecord notice{{}, trim.lastSeq, platform::now(), "sys", std::move(text)};
    try {
        store_->appendLines(std::span<const OutputLineRecord>(&notice, 1), runId_);
    } catch (const std::exception&) {
    }
}

void OutputWriter::resume() {
    {
        std::lock_guard guard(lock_);
        suspended_ = false;
    }
    flush();
}

void OutputWriter::close() {
    {
        std::lock_guard guard(lock_);
        if (closed_) return;
        closed_ = true;
    }
    stopThread();
    resume();
    // The last batch was not stored: the notice that counts every line lost, the last ones included, may
    // still fit alone.
    bool noticeLeft;
    {
        std::lock_guard guard(lock_);
        noticeLeft = storeFailing_ && noticePending_;
    }
    if (noticeLeft) flush();
}

int64_t OutputWriter::droppedLines() const {
    std::lock_guard guard(lock_);
    return droppedLines_;
}

int64_t OutputWriter::trimmedLines() const {
    std::lock_guard guard(lock_);
    return trimmedLines_;
}

int64_t OutputWriter::passedOverLines() const {
    std::lock_guard guard(lock_);
    return passedOverLines_;
}

int64_t OutputWriter::threadRounds() const {
    std::lock_guard guard(lock_);
    return threadRounds_;
}

int64_t OutputWriter::nextSeq() const {
    std::lock_guard guard(lock_);
    return nextSeq_;
}

std::string OutputWriter::storeFailure() const {
    std::lock_guard guard(lock_);
    return storeFailing_ ? storeError_ : std::string();
}

size_t OutputWriter::bufferedBytes() const {
    std::lock_guard guard(lock_);
    return waitingBytes_ + writingBytes_;
}

bool OutputWriter::isClosed() const {
    std::lock_guard guard(lock_);
    return closed_;
}

} // namespace runyard
