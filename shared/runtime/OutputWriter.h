#pragma once
// Captures the lines of one run into the output store. Lines are numbered and buffered under a lock
// (so producers never wait for SQLite) and written in batches by the writer's own thread every 0.1 s,
// and at once when 256 lines are waiting. At most 20000 lines and 8 MiB of text wait: beyond that the
// oldest are dropped and one "sys" notice in their place tells how many lines were lost (notices
// themselves are not counted). A batch that cannot be stored counts as dropped too, and the next notice
// reports it (its text then names the store's error, not a flood), as soon as the store takes a write
// again. Every few MiB stored (every 256 KiB once the run's own lines are being trimmed), the writer
// applies the store's size cap, so that one run cannot take the store past it: the oldest finished runs
// go first, then this run's own oldest lines (reported by a notice like the others).
//
// A flood: once the run is over the store's per-run cap and lines arrive faster than the cap a second,
// the writer keeps taking lines out of the buffer (so none is dropped) but commits them at most every
// floodHold. Of the lines it holds it keeps only the newest the cap allows: the older ones would be
// deleted in the same transaction that wrote them, before any reader could see them, so they are
// passed over and counted as trimmed, never written.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shared/runtime/OutputLineBlock.h"
#include "shared/runtime/OutputStore.h"

namespace runyard {

class OutputWriter {
  public:
    static constexpr size_t bufferCap = 20000;
    static constexpr size_t bufferByteCap = 8 * 1048576; // text bytes waiting; the newest line always stays
    static constexpr size_t batchCap = 8192; // lines written in one transaction, about
    static constexpr size_t earlyFlushThreshold = 256;
    static constexpr int64_t sizeCheckBytes = 2 * 1048576; // text stored between two size-cap checks
    static constexpr std::chrono::milliseconds flushInterval{100};
    // During a flood: the longest time lines are held before they are committed, and the most text held.
    static constexpr std::chrono::milliseconds floodHold{2000};
    static constexpr size_t heldByteCap = 32 * 1048576;

    // Starts at once: the first timed flush comes 0.1 s after creation. `nextSeq` numbers the first
    // appended line. A suspended writer collects lines but writes nothing until resume() or close().
    OutputWriter(std::shared_ptr<OutputStore> store, std::string runId, int64_t nextSeq, bool suspended);
    // Stops the writer's thread. Lines still buffered in a writer that was never closed are lost.
    ~OutputWriter();
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // Numbers and buffers one line (text without terminator). Any thread; ignored after close().
    void append(std::string text, OutputStreamKind stream, Timestamp timestamp);
    void append(std::string text, OutputStreamKind stream) {
        append(std::move(text), stream, platform::now());
    }

    // Appends the lines of one read at once, in order, with one timestamp: the same result as appending
    // them one by one, but the lock is taken once and the lines stay in the block's one buffer until
    // they are stored or dropped. Takes the block's lines, and leaves `lines` empty (with the room of an
    // earlier block, so that a reader that refills it allocates nothing).
    void appendBatch(OutputLineBlock& lines, OutputStreamKind stream, Timestamp timestamp);

    // Writes what is buffered and held, in transactions of about batchCap lines, unless suspended.
    // Failures are counted as drops.
    void flush();
    // Lifts the suspension and flushes on the calling thread.
    void resume();
    // Stops the timer, lifts the suspension and writes everything buffered on the calling thread before
    // it returns. Only the first call does anything; later appends are discarded.
    void close();

    // The text of the notice that reports `dropped` lost lines: lines that arrived faster than they
    // could be stored, or, with `storeError`, lines lost because the store could not be written.
    static std::string dropNoticeText(int64_t dropped, const std::string& storeError = {});

    // Told when storing starts to fail (with the store's error) and when a batch is stored again after
    // failures (with the number of lines lost meanwhile), on the thread that was writing. Set before the
    // first append.
    struct StoreFailureListener {
        std::function<void(const std::string& error)> failing;
        std::function<void(int64_t lostLines)> recovered;
    };
    void setStoreFailureListener(StoreFailureListener listener);

    const std::string& runId() const { return runId_; }
    const std::shared_ptr<OutputStore>& store() const { return store_; }
    int64_t droppedLines() const;
    // The part of droppedLines() that the store's size cap removed after they were stored.
    int64_t trimmedLines() const;
    // Lines of a flood that the per-run cap removed before they were written (not drops).
    int64_t passedOverLines() const;
    int64_t nextSeq() const;
    size_t bufferedCount() const;
    size_t bufferedBytes() const;
    bool isClosed() const;
    // How many times the writer's own thread has taken its turn to write (timed or early), whether or
    // not anything was written.
    int64_t threadRounds() const;

  private:
    // Lines waiting to be stored: the lines of one append, numbered from `firstSeq`, of which the first
    // `dropped` were dropped already.
    struct PendingBlock {
        OutputLineBlock lines;
        int64_t firstSeq = 0;
        Timestamp timestamp{};
        OutputStreamKind stream = OutputStreamKind::out;
        size_t dropped = 0;
        size_t liveCount() const { return lines.lineCount() - dropped; }
        size_t liveBytes() const { return lines.bytes(dropped, lines.lineCount()); }
    };

    void run();
    void stopThread();
    // Writes the oldest waiting lines, at most about batchCap, in one transaction; true when lines are
    // still waiting. During a flood it takes every waiting line into the intake and, unless `force`,
    // commits only once the intake is floodHold old or heldByteCap large.
    bool writeBatch(bool force);
    // Under the lock: moves a block (or a notice) into the intake and passes over its oldest lines
    // beyond the per-run cap.
    void takeIntoIntake(PendingBlock&& block, bool notice);
    // Under the lock, during a flood: moves the buffer's oldest blocks into the intake until the buffer
    // is within its caps (as far as the intake's byte cap allows).
    void drainToIntake();
    void pushBlock(OutputLineBlock&& lines, OutputStreamKind stream, Timestamp timestamp);
    // Counts `count` lines of `bytes` just added at the back, then drops to the caps.
    void admitted(size_t count, size_t bytes, Timestamp timestamp);
    // Drops the oldest lines until the buffer holds at most bufferCap lines and bufferByteCap bytes,
    // always keeping the newest line.
    void dropToCaps(Timestamp timestamp);
    void dropFront(size_t count, Timestamp timestamp);
    void recycle(OutputLineBlock&& lines);
    int64_t sizeCheckInterval() const;
    void keepStoreUnderSizeCap();
    bool wantsEarlyFlush();

    const std::shared_ptr<OutputStore> store_;
    const std::string runId_;

    mutable std::mutex lock_;
    // Oldest first. Under a flood the oldest lines are dropped by moving past them in the front block
    // and letting whole blocks go: no line's bytes are moved again.
    std::deque<PendingBlock> blocks_;
    size_t count_ = 0;         // lines waiting
    size_t bufferedBytes_ = 0; // text bytes of the lines waiting
    int64_t bytesSinceSizeCheck_ = 0;
    bool trimming_ = false; // the size cap has trimmed this run's stored lines
    // The drop notice is made only when a batch is taken: while the buffer stays full an append costs
    // a counter, not a new notice text.
    bool noticePending_ = false;
    int64_t noticeSeq_ = 0;
    Timestamp noticeTime_{};
    std::vector<OutputLineBlock> spareBlocks_;     // emptied blocks, kept for their room
    std::vector<OutputLineView> spareViews_;       // an emptied batch, kept for its capacity
    int64_t nextSeq_;
    bool closed_ = false;
    bool suspended_;
    int64_t droppedLines_ = 0;
    int64_t trimmedLines_ = 0;
    // The last batch could not be stored: its error, and the lines lost since storing began to fail.
    std::string storeError_;
    bool storeFailing_ = false;
    int64_t lostWhileFailing_ = 0;
    StoreFailureListener storeFailureListener_; // set before the writer is used; read by the writing thread

    // During a flood, lines taken out of the buffer wait here for the next commit (by the writer, or by
    // an append that finds the buffer full while a commit is under way); at most the per-run cap's
    // number of them, the older ones passed over.
    bool flooding_ = false;
    std::deque<PendingBlock> intake_;
    size_t intakeCount_ = 0;
    size_t intakeBytes_ = 0;
    size_t intakeNotices_ = 0;       // drop notices among them
    int64_t intakePassedOver_ = 0;   // lines passed over since the last commit
    int64_t intakeFirstSeq_ = 0;     // the first line taken in since the last commit (passed over or not)
    std::chrono::steady_clock::time_point intakeSince_{};
    int64_t passedOverLines_ = 0;
    int64_t takenSinceCommit_ = 0; // lines taken since the last batch, the passed-over ones too
    std::chrono::steady_clock::time_point lastTake_{};
    // Only one batch is written at a time.
    std::mutex writeLock_;

    std::condition_variable wake_;
    bool flushRequested_ = false;
    bool stopping_ = false;
    int64_t threadRounds_ = 0;
    std::thread thread_;
};

} // namespace runyard
