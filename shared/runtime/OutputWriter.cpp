#include "shared/runtime/OutputWriter.h"

#include <pthread.h>

#include <algorithm>

namespace runyard {

OutputWriter::OutputWriter(std::shared_ptr<OutputStore> store, std::string runId, int64_t nextSeq,
                           bool suspended)
    : store_(std::move(store)), runId_(std::move(runId)), nextSeq_(nextSeq), suspended_(suspended) {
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
        const bool more = writeBatch(false);
        lock.lock();
        ++threadRounds_;
        if (more) flushRequested_ = true; // the rest goes at once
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

void OutputWriter::dropFront(size_t count, Timestamp timestamp) {
    // The oldest unwritten lines go; one notice takes the place where the loss began and carries the
    // time of the append that caused the latest drop.
    if (count == 0) return;
    PendingBlock& front = blocks_.front();
    if (!noticePending_) noticeSeq_ = front.firstSeq + static_cast<int64_t>(front.dropped);
    bufferedBytes_ -= front.lines.bytes(front.dropped, front.dropped + count);
    front.dropped += count;
    count_ -= count;
    droppedLines_ += static_cast<int64_t>(count);
    noticePending_ = true;
    noticeTime_ = timestamp;
    if (!storeFailing_) storeError_.clear(); // the latest loss is a flood's
    if (front.dropped == front.lines.lineCount()) {
        recycle(std::move(front.lines));
        blocks_.pop_front();
    } else if (front.lines.bytes(0, front.dropped) > spareBlockBytes) {
        // A long line's memory goes now, not when the rest of its block does.
        front.lines.eraseFront(front.dropped);
        front.firstSeq += static_cast<int64_t>(front.dropped);
        front.dropped = 0;
    }
}

void OutputWriter::dropToCaps(Timestamp timestamp) {
    if (flooding_) drainToIntake();
    if (count_ > bufferCap) {
        size_t excess = count_ - bufferCap;
        while (excess > 0) {
            const size_t n = std::min(excess, blocks_.front().liveCount());
            dropFront(n, timestamp);
            excess -= n;
        }
    }
    while (bufferedBytes_ > bufferByteCap && count_ > 1) {
        const PendingBlock& front = blocks_.front();
        if (blocks_.size() > 1 && bufferedBytes_ - front.liveBytes() >= bufferByteCap) {
            dropFront(front.liveCount(), timestamp); // the whole block must go
            continue;
        }
        dropFront(1, timestamp);
    }
}

void OutputWriter::pushBlock(OutputLineBlock&& lines, OutputStreamKind stream, Timestamp timestamp) {
    // Under the lock.
    const size_t count = lines.lineCount(), bytes = lines.bytes();
    blocks_.push_back(PendingBlock{std::move(lines), nextSeq_, timestamp, stream, 0});
    admitted(count, bytes, timestamp);
}

void OutputWriter::admitted(size_t count, size_t bytes, Timestamp timestamp) {
    // Under the lock.
    bufferedBytes_ += bytes;
    nextSeq_ += static_cast<int64_t>(count);
    count_ += count;
    dropToCaps(timestamp);
}

bool OutputWriter::wantsEarlyFlush() {
    if (count_ < earlyFlushThreshold || flushRequested_ || suspended_) return false;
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
    while (writeBatch(true)) {
    }
}

void OutputWriter::takeIntoIntake(PendingBlock&& block, bool notice) {
    // Under the lock. Lines beyond the cap are the oldest: the commit that would write them also
    // deletes them, so they go now and are counted with the commit.
    if (intakeCount_ == 0 && intakePassedOver_ == 0) {
        intakeSince_ = std::chrono::steady_clock::now();
        intakeFirstSeq_ = block.firstSeq + static_cast<int64_t>(block.dropped);
    }
    intakeCount_ += block.liveCount();
    intakeBytes_ += block.liveBytes();
    takenSinceCommit_ += static_cast<int64_t>(block.liveCount());
    if (notice) ++intakeNotices_;
    intake_.push_back(std::move(block));
    const auto cap = static_cast<size_t>(std::max<int64_t>(store_->linesPerRunCap(), 1));
    while (flooding_ && intakeCount_ > cap) {
        PendingBlock& front = intake_.front();
        const size_t n = std::min(intakeCount_ - cap, front.liveCount());
        intakeBytes_ -= front.lines.bytes(front.dropped, front.dropped + n);
        front.dropped += n;
        intakeCount_ -= n;
        intakePassedOver_ += static_cast<int64_t>(n);
        if (front.dropped == front.lines.lineCount()) {
            recycle(std::move(front.lines));
            intake_.pop_front();
        }
    }
}

void OutputWriter::drainToIntake() {
    // Under the lock. The newest line may go too: it is not dropped, only taken early.
    while (!blocks_.empty() && (count_ > bufferCap || bufferedBytes_ > bufferByteCap) &&
           intakeBytes_ + blocks_.front().liveBytes() <= heldByteCap) {
        PendingBlock& front = blocks_.front();
        count_ -= front.liveCount();
        bufferedBytes_ -= front.liveBytes();
        takeIntoIntake(std::move(front), false);
        blocks_.pop_front();
    }
}

bool OutputWriter::writeBatch(bool force) {
    std::lock_guard writing(writeLock_);
    std::deque<PendingBlock> blocks;
    std::vector<OutputLineView> batch;
    size_t notices = 0, batchBytes = 0;
    int64_t passedOver = 0, firstSeq = 0, takenCount = 0;
    std::chrono::steady_clock::duration takenOver{};
    bool more = false;
    {
        std::lock_guard guard(lock_);
        if (suspended_) return false;
        if (count_ == 0 && !noticePending_ && intake_.empty() && intakePassedOver_ == 0) return false;
        // The notice stands after every line taken in before and before every waiting line.
        auto takeNotice = [&] {
            if (!noticePending_) return;
            takeIntoIntake(PendingBlock{OutputLineBlock::ofLine(dropNoticeText(droppedLines_, storeError_)),
                                        noticeSeq_, noticeTime_, OutputStreamKind::sys, 0},
                           true);
            noticePending_ = false;
        };
        if (flooding_) {
            takeNotice();
            while (!blocks_.empty()) {
                count_ -= blocks_.front().liveCount();
                bufferedBytes_ -= blocks_.front().liveBytes();
                takeIntoIntake(std::move(blocks_.front()), false);
                blocks_.pop_front();
            }
            if (!force && std::chrono::steady_clock::now() - intakeSince_ < floodHold &&
                intakeBytes_ < heldByteCap)
                return false;
        } else {
            // The oldest blocks, up to about batchCap lines: under a flood a batch then takes a bounded
            // time, so that what is left to write when the run ends is mostly the buffer itself.
            takeNotice();
            size_t taken = 0;
            while (!blocks_.empty() &&
                   (taken == 0 || intakeCount_ + blocks_.front().liveCount() <= batchCap)) {
                taken += blocks_.front().liveCount();
                count_ -= blocks_.front().liveCount();
                bufferedBytes_ -= blocks_.front().liveBytes();
                takeIntoIntake(std::move(blocks_.front()), false);
                blocks_.pop_front();
            }
        }
        takenCount = takenSinceCommit_;
        takenSinceCommit_ = 0;
        const auto now = std::chrono::steady_clock::now();
        takenOver = now - lastTake_;
        lastTake_ = now;
        blocks.swap(intake_);
        batchBytes = intakeBytes_;
        notices = intakeNotices_;
        passedOver = intakePassedOver_;
        firstSeq = intakeFirstSeq_;
        batch.swap(spareViews_); // keeps an emptied batch's capacity
        batch.reserve(intakeCount_);
        intakeCount_ = intakeBytes_ = intakeNotices_ = 0;
        intakePassedOver_ = 0;
        more = count_ > 0;
    }
    // The lines are laid out outside the lock, the oldest first, as views of the blocks' own text, which
    // stays put until the batch is stored. Buffered lines leave the run id empty: the store writes them
    // under the writer's run.
    for (const PendingBlock& block : blocks) {
        const std::string_view stream = rawValue(block.stream);
        for (size_t i = block.dropped; i < block.lines.lineCount(); ++i)
            batch.push_back(OutputLineView{
                {}, block.firstSeq + static_cast<int64_t>(i), block.timestamp, stream, block.lines.line(i)});
    }
    const std::span<const OutputLineView> lines(batch);
    bool stored = true;
    int64_t capRemoved = 0;
    std::string error;
    try {
        capRemoved = store_->appendLines(lines, runId_, passedOver);
    } catch (const std::exception& failure) {
        stored = false;
        error = failure.what();
    }
    // Whoever listens hears of the change (outside the lock): storing began to fail, or works again.
    std::function<void()> tellListener;
    batch.clear();
    bool checkSize = false;
    {
        std::lock_guard guard(lock_);
        if (!stored) {
            // The batch is lost, with the lines passed over for it. Count its lines (not a notice it
            // carried), and let the next notice stand where the batch began; it goes out with the first
            // batch the store takes again.
            const int64_t lost = static_cast<int64_t>(lines.size()) + passedOver - static_cast<int64_t>(notices);
            droppedLines_ += lost;
            noticeSeq_ = firstSeq;
            noticeTime_ = platform::now();
            noticePending_ = true;
            storeError_ = error;
            if (!storeFailing_) {
                storeFailing_ = true;
                lostWhileFailing_ = 0;
                if (storeFailureListener_.failing)
                    tellListener = [listener = storeFailureListener_.failing, error] { listener(error); };
            }
            lostWhileFailing_ += lost;
        } else {
            if (notices > 0 && !noticePending_) storeError_.clear(); // its notice is stored now
            passedOverLines_ += passedOver;
            if (storeFailing_) {
                storeFailing_ = false;
                if (storeFailureListener_.recovered)
                    tellListener = [listener = storeFailureListener_.recovered, lost = lostWhileFailing_] {
                        listener(lost);
                    };
            }
            bytesSinceSizeCheck_ += static_cast<int64_t>(batchBytes);
            if (bytesSinceSizeCheck_ >= sizeCheckInterval()) {
                bytesSinceSizeCheck_ = 0;
                checkSize = true;
            }
        }
        // A flood: the run is over its cap and the lines of this batch came faster than the cap a
        // second. It ends at the first commit that finds them slower, or that fails.
        const auto perSecond = std::chrono::steady_clock::duration(std::chrono::seconds(1)).count();
        flooding_ = stored && capRemoved > 0 &&
                    takenCount * perSecond > store_->linesPerRunCap() * std::max<int64_t>(takenOver.count(), 1);
        if (batch.capacity() > spareViews_.capacity()) spareViews_.swap(batch);
        for (PendingBlock& block : blocks)
            recycle(std::move(block.lines));
    }
    if (tellListener) tellListener();
    if (checkSize) keepStoreUnderSizeCap();
    return more;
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

size_t OutputWriter::bufferedBytes() const {
    std::lock_guard guard(lock_);
    return bufferedBytes_;
}

size_t OutputWriter::bufferedCount() const {
    std::lock_guard guard(lock_);
    return count_ + (noticePending_ ? 1 : 0);
}

bool OutputWriter::isClosed() const {
    std::lock_guard guard(lock_);
    return closed_;
}

} // namespace runyard
