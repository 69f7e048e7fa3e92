#pragma once
// Captures the lines of one run into the output store. Lines are numbered and buffered under a lock
// (so producers never wait for SQLite) and written by the writer's own thread every 0.1 s, and at once
// when 256 lines are waiting, each time all that waits, in transactions of up to 8192 rows.
//
// The buffer is bounded by the memory its lines take (their text and bookkeeping, those being written
// included), not by their number: a burst is kept whole however many lines it has. Only past that bound
// are the oldest waiting lines dropped, and one "sys" notice in their place tells how many lines the
// writer has lost so far (notices themselves are not counted). A batch that cannot be stored counts as
// dropped too, and the next notice reports it (its text then names the store's error) as soon as the
// store takes a write again. One loss that goes on, across drops and failed batches with nothing stored
// in between, has one notice: a later notice replaces the stored one in its place.
//
// Lines the per-run cap would delete are never written: once more lines wait than the cap keeps, the
// oldest waiting ones are passed over (counted as trimmed, as the cap would trim them); the run's stored
// lines go with the next batch, and the rest of a batch being written is passed over too. Once lines are
// passed over, and while a run over its cap is flooded faster than the cap a second, the writer holds its
// lines for up to floodHold before it writes them, so that fewer are written only to be deleted again: a
// burst that ends within that time is written once, by the close that follows it. Every few MiB stored (every 256 KiB once the run's own lines are being trimmed), the
// writer applies the store's size cap, so that one run cannot take the store past it: the oldest
// finished runs go first, then this run's own oldest lines (reported by a notice like the others).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shared/runtime/OutputLineBlock.h"
#include "shared/runtime/OutputStore.h"

namespace runyard {

class OutputWriter {
  public:
    // The most memory the lines waiting to be written may take, those being written included: text and
    // bookkeeping together (see bench/README.md for the choice). The newest line always stays.
    static constexpr size_t defaultByteBound = 64 * 1048576;
    // What a line costs besides its text: its end in its block while it waits, a row view while it is
    // written (counted for every line, though views are laid out a chunk at a time). A block costs its
    // record besides.
    static constexpr size_t lineBookkeepingBytes = sizeof(size_t) + sizeof(OutputLineView);
    static constexpr size_t earlyFlushThreshold = 256;
    static constexpr size_t chunkLines = 8192; // rows written in one transaction at most
    static constexpr int64_t sizeCheckBytes = 2 * 1048576; // text stored between two size-cap checks
    static constexpr std::chrono::milliseconds flushInterval{100};
    // During a flood: the longest time lines are held before they are written. A reader that polls the
    // store sees the newest lines within this, the time of one write and its own polling interval.
    static constexpr std::chrono::milliseconds floodHold{500};

    // Starts at once: the first timed flush comes 0.1 s after creation. `nextSeq` numbers the first
    // appended line. A suspended writer collects lines but writes nothing until resume() or close().
    OutputWriter(std::shared_ptr<OutputStore> store, std::string runId, int64_t nextSeq, bool suspended,
                 size_t byteBound = defaultByteBound);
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

    // Writes everything buffered, unless suspended. Failures are counted as drops.
    void flush();
    // Lifts the suspension and flushes on the calling thread.
    void resume();
    // Stops the timer, lifts the suspension and writes everything buffered on the calling thread before
    // it returns. When that cannot be stored, the notice of what was lost is tried once more alone (it
    // may fit where lines do not). Only the first call does anything; later appends are discarded.
    void close();

    // The run's row could not be written when the run began (a full disk): the writer writes it in the
    // transaction of the first batch it stores, before the batch's lines (unless a row with its id exists
    // by then), so no line is ever stored without its run. Once it wrote the row it deletes the command's
    // runs beyond the newest `keepRuns`, as the begin would have. Set before the writer writes.
    void beginRunWithFirstWrite(OutputRun run, int64_t keepRuns);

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
    size_t byteBound() const { return byteBound_; }
    // Lines lost so far: dropped from the buffer, in batches the store refused, or removed by the
    // store's size cap. Never goes down.
    int64_t droppedLines() const;
    // The part of droppedLines() that the store's size cap removed after they were stored.
    int64_t trimmedLines() const;
    // Lines passed over because the per-run cap would have deleted them (not drops), once their batch is
    // stored.
    int64_t passedOverLines() const;
    int64_t nextSeq() const;
    // The last write failed, and nothing has been stored since: its error (empty while storing works).
    // After close(), the run's last lines were lost.
    std::string storeFailure() const;
    // The memory the lines waiting take, text and bookkeeping, the batch being written included.
    size_t bufferedBytes() const;
    bool isClosed() const;
    // How many times the writer's own thread has taken its turn to write (timed or early), whether or
    // not anything was written.
    int64_t threadRounds() const;

  private:
    // Lines waiting to be stored: the lines of one append, numbered from `firstSeq`, of which the first
    // `gone` were dropped or passed over already.
    struct PendingBlock {
        OutputLineBlock lines;
        int64_t firstSeq = 0;
        Timestamp timestamp{};
        OutputStreamKind stream = OutputStreamKind::out;
        size_t gone = 0;
        size_t liveCount() const { return lines.lineCount() - gone; }
        int64_t liveFirstSeq() const { return firstSeq + static_cast<int64_t>(gone); }
        size_t bytes(size_t from, size_t to) const {
            return lines.bytes(from, to) + (to - from) * lineBookkeepingBytes;
        }
    };
    static constexpr size_t blockBookkeepingBytes = sizeof(PendingBlock);

    // What one write takes: the batch's blocks, its notice, and what it stands for.
    struct Batch {
        std::deque<PendingBlock> blocks;
        size_t lines = 0; // lines in `blocks`
        std::optional<OutputLineRecord> notice;
        bool noticeReplaces = false;  // the notice takes the place of the stored one of the same loss
        int64_t passedOver = 0;       // lines passed over just before the batch's lines
        int64_t firstSeq = 0;         // where the batch's loss begins if it cannot be stored
        std::optional<int64_t> openNoticeBefore;
        std::optional<OutputRun> runToBegin; // written first, in the same transaction
        int64_t arrived = 0; // lines appended since the batch before, over this time
        std::chrono::steady_clock::duration arrivedOver{};
    };

    void run();
    void stopThread();
    // Writes what waits in one transaction; true when lines were taken. Unless `force`, a run flooded
    // past its cap waits until its oldest waiting line is floodHold old.
    bool writeBatch(bool force);
    bool takeBatch(bool force, Batch& batch);
    void storeBatch(Batch& batch);
    void pushBlock(OutputLineBlock&& lines, OutputStreamKind stream, Timestamp timestamp);
    // Counts `count` lines of `bytes` (text) just added at the back, then applies the per-run cap and
    // the byte bound.
    void admitted(size_t count, size_t bytes, Timestamp timestamp);
    // Passes over the oldest waiting lines beyond the number the per-run cap keeps.
    void passOverToRunCap();
    // Drops the oldest waiting lines while the buffer is over its byte bound, always keeping the newest.
    void dropToByteBound(Timestamp timestamp);
    // Removes `count` lines from the front of the oldest block; true when the block went with them.
    void removeFront(size_t count);
    // A loss begins (or goes on) at `seq`: the notice that reports it stands there.
    void noteLoss(int64_t seq, Timestamp timestamp);
    void recycle(OutputLineBlock&& lines);
    int64_t sizeCheckInterval() const;
    void keepStoreUnderSizeCap();
    bool wantsEarlyFlush();

    const std::shared_ptr<OutputStore> store_;
    const std::string runId_;
    const size_t byteBound_;

    mutable std::mutex lock_;
    // Oldest first. Lines leave the front of a block by moving past them and whole blocks go at once:
    // no line's bytes are moved again.
    std::deque<PendingBlock> blocks_;
    size_t count_ = 0;         // lines waiting
    size_t waitingBytes_ = 0;  // what the waiting lines take
    size_t writingBytes_ = 0;  // what the batch being written takes
    std::chrono::steady_clock::time_point waitingSince_{}; // when the oldest waiting line came
    int64_t bytesSinceSizeCheck_ = 0;
    bool trimming_ = false; // the size cap has trimmed this run's stored lines
    // Lines passed over since the last batch was taken, from `passedFrom`.
    int64_t passedOver_ = 0;
    int64_t passedFrom_ = 0;
    // The drop notice is made only when a batch is taken: while the buffer stays full an append costs
    // a counter, not a new notice text. It stands where the loss began.
    bool noticePending_ = false;
    int64_t noticeSeq_ = 0;
    Timestamp noticeTime_{};
    // The last batch stored ended with a notice and no line after it: a loss that follows goes on in
    // that notice's place.
    std::optional<int64_t> openNoticeSeq_;
    bool noticeReplaces_ = false;
    std::vector<OutputLineBlock> spareBlocks_; // emptied blocks, kept for their room
    std::vector<OutputLineView> spareViews_;   // an emptied batch, kept for its capacity
    int64_t nextSeq_;
    bool closed_ = false;
    bool suspended_;
    int64_t droppedLines_ = 0;
    int64_t trimmedLines_ = 0;
    int64_t passedOverLines_ = 0;
    // The last batch could not be stored: its error, and the lines lost since storing began to fail.
    std::string storeError_;
    bool storeFailing_ = false;
    int64_t lostWhileFailing_ = 0;
    StoreFailureListener storeFailureListener_; // set before the writer is used; read by the writing thread
    // The run's row, while the writer is still to write it, and the runs its command keeps.
    std::optional<OutputRun> runToBegin_;
    int64_t keepRuns_ = 0;
    // A flood: the run is over its cap and its lines come faster than the cap a second.
    bool flooding_ = false;
    std::chrono::steady_clock::time_point lastTake_{};
    int64_t arrivedSinceTake_ = 0; // lines appended since the last batch was taken, passed over or not
    // Only one batch is written at a time, so batches reach the store in the order of their lines.
    std::mutex writeLock_;

    std::condition_variable wake_;
    bool flushRequested_ = false;
    bool stopping_ = false;
    int64_t threadRounds_ = 0;
    std::thread thread_;
};

} // namespace runyard
