#include "shared/runtime/OutputWriter.h"

#include <pthread.h>

#include <algorithm>
#include <optional>

namespace runyard {

OutputWriter::OutputWriter(std::shared_ptr<OutputStore> store, std::string runId, int64_t nextSeq,
                           bool suspended)
    : store_(std::move(store)), runId_(std::move(runId)), nextSeq_(nextSeq), suspended_(suspended) {
    thread_ = std::thread([this] { run(); });
}

OutputWriter::~OutputWriter() {
    stopThread();
}

std::string OutputWriter::dropNoticeText(int64_t dropped) {
    return OutputStore::dropNoticePrefix + std::to_string(dropped) + OutputStore::dropNoticeSuffix;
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
        flush();
        lock.lock();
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

void OutputWriter::pushBack(OutputLineRecord record) {
    // Callers have made room: count_ < bufferCap.
    if (count_ < ring_.size()) {
        slot(count_) = std::move(record);
    } else {
        // Every slot is taken and the ring may grow: lay it out from its oldest line first.
        if (start_ != 0) {
            std::rotate(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(start_), ring_.end());
            start_ = 0;
        }
        ring_.push_back(std::move(record));
    }
    ++count_;
}

void OutputWriter::dropOldest(size_t count, Timestamp timestamp) {
    // The oldest unwritten lines go; one notice takes the place where the loss began and carries the
    // time of the append that caused the latest drop.
    if (count == 0) return;
    if (!noticePending_) noticeSeq_ = slot(0).seq;
    for (size_t i = 0; i < count; ++i) {
        std::string& text = slot(i).text;
        bufferedBytes_ -= text.size();
        std::string().swap(text); // a long line's memory goes now, not when its slot is reused
    }
    start_ += count;
    if (start_ >= ring_.size()) start_ -= ring_.size();
    count_ -= count;
    if (count_ == 0) start_ = 0;
    droppedLines_ += static_cast<int64_t>(count);
    noticePending_ = true;
    noticeTime_ = timestamp;
}

size_t OutputWriter::oldestToDrop(size_t incomingCount, size_t incomingBytes) {
    // How many of the oldest buffered lines must go so that the buffer, with the incoming lines added,
    // holds at most bufferCap lines and bufferByteCap bytes.
    const size_t live = count_;
    size_t count = live + incomingCount > bufferCap ? live + incomingCount - bufferCap : 0;
    count = std::min(count, live);
    size_t bytes = bufferedBytes_ + incomingBytes;
    if (bytes <= bufferByteCap) return count; // dropping lines only lowers the bytes
    for (size_t i = 0; i < count; ++i)
        bytes -= slot(i).text.size();
    while (bytes > bufferByteCap && count < live) {
        bytes -= slot(count).text.size();
        ++count;
    }
    return count;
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
        // The newest line always stays, however long it is.
        dropOldest(oldestToDrop(1, text.size()), timestamp);
        bufferedBytes_ += text.size();
        // Buffered lines leave the run id empty: the store writes them under the writer's run.
        pushBack(OutputLineRecord{{}, nextSeq_, timestamp, std::string(rawValue(stream)), std::move(text)});
        ++nextSeq_;
        wakeWriter = wantsEarlyFlush();
    }
    if (wakeWriter) wake_.notify_one();
}

void OutputWriter::appendBatch(std::vector<std::string>& lines, OutputStreamKind stream,
                               Timestamp timestamp) {
    if (lines.empty()) return;
    bool wakeWriter = false;
    {
        std::lock_guard guard(lock_);
        if (closed_) {
            lines.clear();
            return;
        }
        // The newest lines of the batch that fit on their own (the last one always does); the ones
        // before them would be dropped at once, so they are numbered and counted, never buffered.
        size_t kept = 0, keptBytes = 0;
        for (size_t i = lines.size(); i-- > 0;) {
            const size_t size = lines[i].size();
            if (kept > 0 && (kept + 1 > bufferCap || keptBytes + size > bufferByteCap)) break;
            ++kept;
            keptBytes += size;
        }
        const size_t first = lines.size() - kept;
        if (first > 0) {
            dropOldest(count_, timestamp); // everything buffered is older
            if (!noticePending_) noticeSeq_ = nextSeq_;
            nextSeq_ += static_cast<int64_t>(first);
            droppedLines_ += static_cast<int64_t>(first);
            noticePending_ = true;
            noticeTime_ = timestamp;
        } else {
            dropOldest(oldestToDrop(kept, keptBytes), timestamp);
        }
        const std::string streamText(rawValue(stream));
        for (size_t i = first; i < lines.size(); ++i)
            pushBack(OutputLineRecord{{}, nextSeq_++, timestamp, streamText, std::move(lines[i])});
        bufferedBytes_ += keptBytes;
        wakeWriter = wantsEarlyFlush();
    }
    lines.clear();
    if (wakeWriter) wake_.notify_one();
}

void OutputWriter::flush() {
    std::vector<OutputLineRecord> batch;
    size_t start = 0, count = 0;
    size_t batchBytes = 0;
    std::optional<OutputLineRecord> notice;
    {
        std::lock_guard guard(lock_);
        if (suspended_) return;
        if (count_ == 0 && !noticePending_) return;
        if (noticePending_) {
            notice = OutputLineRecord{{}, noticeSeq_, noticeTime_, "sys", dropNoticeText(droppedLines_)};
            noticePending_ = false;
        }
        batch.swap(spare_); // keeps the emptied batch's capacity for the buffer
        batch.swap(ring_);
        start = start_;
        count = count_;
        start_ = count_ = 0;
        batchBytes = bufferedBytes_;
        bufferedBytes_ = 0;
    }
    // Laid out in order outside the lock: the oldest line first, the notice (if any) before it.
    std::rotate(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(start), batch.end());
    batch.resize(count);
    const bool startsWithNotice = notice.has_value();
    if (notice) batch.insert(batch.begin(), std::move(*notice));
    const std::span<const OutputLineRecord> lines(batch);
    bool stored = true;
    try {
        store_->appendLines(lines, runId_);
    } catch (const std::exception&) {
        stored = false;
    }
    if (!stored) {
        // The batch is lost. Count its lines (not the notice it carried), and let the next notice stand
        // where the batch began.
        std::lock_guard guard(lock_);
        droppedLines_ += static_cast<int64_t>(lines.size()) - (startsWithNotice ? 1 : 0);
        noticeSeq_ = lines.front().seq;
        noticeTime_ = platform::now();
        noticePending_ = true;
    }
    batch.clear();
    bool checkSize = false;
    {
        std::lock_guard guard(lock_);
        if (batch.capacity() > spare_.capacity()) spare_.swap(batch);
        if (stored) {
            bytesSinceSizeCheck_ += static_cast<int64_t>(batchBytes);
            if (bytesSinceSizeCheck_ >= sizeCheckInterval()) {
                bytesSinceSizeCheck_ = 0;
                checkSize = true;
            }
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
}

int64_t OutputWriter::droppedLines() const {
    std::lock_guard guard(lock_);
    return droppedLines_;
}

int64_t OutputWriter::trimmedLines() const {
    std::lock_guard guard(lock_);
    return trimmedLines_;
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
