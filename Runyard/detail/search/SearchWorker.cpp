/*
 * Runs search passes on one thread that sleeps until start() leaves a job in the single pending
 * slot, so a newer job replaces one not yet taken. The mutex guards the slot, the pass numbers and
 * the quit flag, while the atomic stop flag is also read without the lock during a pass. A
 * completed result is queued to the receiver together with its pass number.
 */
#include "Runyard/detail/search/SearchWorker.h"

#include <QMetaObject>

namespace runyard {

SearchWorker::SearchWorker(QObject* receiver, Done done) : receiver_(receiver), done_(std::move(done)) {
    thread_ = std::thread([this] { run(); });
}

SearchWorker::~SearchWorker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        pending_.reset();
        stopRunning_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

uint64_t SearchWorker::start(OutputTextSnapshot snapshot, OutputMatcher::Query query) {
    uint64_t pass = 0;
    {
        std::lock_guard lock(mutex_);
        pass = nextPass_++;
        pending_ = Job{pass, std::move(snapshot), std::move(query)};
        // Set even when nothing runs: the worker clears the flag under this same mutex when it
        // takes the job, so it only cuts short an earlier pass.
        stopRunning_ = true;
    }
    wake_.notify_all();
    return pass;
}

void SearchWorker::stop() {
    std::lock_guard lock(mutex_);
    pending_.reset();
    stopRunning_ = true;
}

bool SearchWorker::isBusy() const {
    std::lock_guard lock(mutex_);
    return pending_.has_value() || runningPass_ != 0;
}

void SearchWorker::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // Every way back to the top of the loop, stopped passes included, ends here, so
            // isBusy() cannot stay true after a pass.
            runningPass_ = 0;
            const auto ready = [this] { return quit_ || pending_.has_value(); };
            if (!wake_.wait_for(lock, keepTextFor, ready)) {
                // No pass for a while: give the room back.
                text_ = QString();
                wake_.wait(lock, ready);
            }
            if (quit_) return;
            job = std::move(*pending_);
            pending_.reset();
            runningPass_ = job.pass;
            stopRunning_ = false;
        }
        // The displayed text is built here, off the main thread, from the shared chunks.
        const bool built = job.snapshot.displayedText(text_, &stopRunning_);
        // Matching needs only text_, so the chunks are let go before the search.
        job.snapshot.slices.clear();
        OutputMatchResult result = !built || stopRunning_
                                       ? OutputMatchResult{OutputMatchResult::Outcome::stopped, {}, {}}
                                       : OutputMatcher::find(text_, job.query, &stopRunning_, budget);
        if (result.outcome == OutputMatchResult::Outcome::stopped) continue;
        QMetaObject::invokeMethod(
            receiver_, [done = done_, pass = job.pass, result = std::move(result)]() mutable { done(pass, std::move(result)); },
            Qt::QueuedConnection);
    }
}

} // namespace runyard
