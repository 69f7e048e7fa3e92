#pragma once
// The one background thread of an output view that runs its search passes. A pass works on a
// snapshot that shares the cached chunks (nothing is copied on the main thread); handing in a new pass
// stops the running one at once. Results come back on the receiver's thread through `done`.
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "Runyard/detail/text/OutputTextEntry.h"
#include "Runyard/detail/search/OutputMatcher.h"

namespace runyard {

class SearchWorker {
  public:
    using Done = std::function<void(uint64_t pass, OutputMatchResult result)>;

    // `done` runs on the thread of `receiver`, and only while the receiver exists.
    SearchWorker(QObject* receiver, Done done);
    ~SearchWorker();
    SearchWorker(const SearchWorker&) = delete;
    SearchWorker& operator=(const SearchWorker&) = delete;

    // Starts a pass (stopping the one in progress); returns its number.
    uint64_t start(OutputTextSnapshot snapshot, OutputMatcher::Query query);
    // Stops the pass in progress, if any; its result is never delivered.
    void stop();
    bool isBusy() const;

    std::chrono::milliseconds budget = OutputMatcher::defaultBudget;
    // How long the worker keeps the room of its last displayed text for the next pass.
    static constexpr std::chrono::seconds keepTextFor{3};

  private:
    struct Job {
        uint64_t pass = 0;
        OutputTextSnapshot snapshot;
        OutputMatcher::Query query;
    };
    void run();

    QObject* receiver_; // owns the worker, so it outlives the thread
    Done done_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> pending_;
    uint64_t nextPass_ = 1;
    uint64_t runningPass_ = 0;
    std::atomic<bool> stopRunning_{false};
    bool quit_ = false;
    // The displayed text of the last pass, kept (on the worker thread only) so that the passes that
    // follow one another while output flows write into memory already in use.
    QString text_;
    std::thread thread_;
};

} // namespace runyard
