#pragma once
// Find-in-output for one output view: watches the shown process's OutputSearchState, runs passes on
// the view's search worker (debounced while typing, again after new output while the find bar is
// open), maps the results through lines trimmed meanwhile, and drives the view's highlights and
// scrolling through its OutputSearchTarget. All on the main thread except the matching itself.
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

#include "Runyard/detail/search/OutputSearchTarget.h"
#include "Runyard/detail/search/SearchWorker.h"
#include "Runyard/engine/output/OutputSearchState.h"

namespace runyard {

class OutputSearchDriver : public QObject {
    Q_OBJECT
  public:
    static constexpr int typingDelay = 50;     // ms after a change of the query or an option
    static constexpr int newOutputDelay = 250; // ms after new output while the find bar is open

    // `target` is the view searched; `parent` owns the driver (the view itself).
    OutputSearchDriver(OutputSearchTarget& target, QObject* parent);
    ~OutputSearchDriver() override;

    // The state of the process now shown (null: none). Does not search by itself.
    void setSearchState(OutputSearchState* state);
    OutputSearchState* searchState() const { return state_; }

    // Reacts to the state: closed bar clears, a changed query schedules a pass, a moved current match
    // recolours and scrolls.
    void updateSearch();
    void clearSearch();
    void scheduleSearch(int delayMs, bool preserveIndex);
    // Another process is shown: the pending pass is dropped and the next update starts afresh.
    void reset();
    // Called at the end of each synchronisation; true while the find bar is open (the view then
    // must not jump to the end).
    bool afterSync();
    bool isFindBarOpen() const { return state_ && state_->isSearchVisible(); }

    // The worker's time budget (tests shorten it).
    void setBudget(std::chrono::milliseconds budget) { worker_->budget = budget; }

  signals:
    // A pass delivered its result (tests and benchmarks wait for it).
    void passFinished();

  private:
    void startPass();
    void deliver(uint64_t pass, OutputMatchResult result);
    void cancelPending();

    OutputSearchTarget& view_;
    OutputSearchState* state_ = nullptr;
    std::vector<QMetaObject::Connection> connections_;
    std::unique_ptr<SearchWorker> worker_;
    QTimer delay_;

    // Bookkeeping of the scheduled pass.
    QString lastSearchText_;
    bool lastCaseSensitive_ = false;
    bool lastRegexEnabled_ = false;
    int lastMatchIndex_ = -1;
    bool pending_ = false;
    bool preserveIndex_ = false;
    OutputMatcher::Query query_;
    uint64_t pass_ = 0;
    qint64 snapshotRevision_ = 0;
    qint64 snapshotTrimmed_ = 0;
    // After a full re-render the pass runs again at once, but only once in a row.
    bool rerunImmediately_ = true;
    // The trimmed length against which the state's matches are offsets.
    qint64 matchesBase_ = 0;
    bool applying_ = false;
};

} // namespace runyard
