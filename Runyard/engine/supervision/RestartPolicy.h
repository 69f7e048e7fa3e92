#pragma once
// When an entry restarts on its own. It decides what an exit leads to (a stop, a crash, or a crash with
// an automatic restart), keeps one countdown per entry counting down to the restart, and when a
// countdown ends either hands the entry to `restartNow` or, when a stop came meanwhile, ends the run
// there. It reads the stop marks and changes the entry's status and lines; the only other thing it may
// change is the run's records (finishing a run whose restart was cancelled). Main thread only.
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "Runyard/engine/supervision/RunningProcess.h"
#include "shared/platform/Uuid.h"

namespace runyard {

class RestartCountdown;
class RunRecords;
class StopMarks;

class RestartPolicy : public QObject {
    Q_OBJECT

  public:
    using RestartNow = std::function<void(const RunningProcessPtr& entry)>;

    // What an exit of a run's final step leads to.
    enum class AfterExit { stopped, crashed, crashedAndRestarting };
    // `stoppedByApp`: the app asked for the exit (a stop or a restart by hand). `suppressed`: something
    // holds back automatic restarts of the entry (the app's marks, or a stop flagged by the tool).
    static AfterExit afterExit(int status, bool stoppedByApp, bool autoRestart, bool suppressed);

    RestartPolicy(StopMarks& marks, RunRecords& records, RestartNow restartNow, QObject* parent = nullptr);
    ~RestartPolicy() override;

    // True when a relaunch is under way or counting down; a negative delay schedules nothing.
    bool scheduleAutoRestart(const RunningProcessPtr& entry, int64_t delaySeconds);
    // A countdown under way ends and the entry crashed; its run is finished.
    void cancelAutoRestart(const RunningProcessPtr& entry);
    // The entry's countdown, if any, goes.
    void cancel(const platform::Uuid& id);
    void cancelAll();
    bool isCountingDown(const platform::Uuid& id) const { return countdowns_.count(id) > 0; }

  signals:
    void countdownsChanged();

  private:
    void countdownFinished(const RunningProcessPtr& entry);

    StopMarks& marks_;
    RunRecords& records_;
    RestartNow restartNow_;
    std::unordered_map<platform::Uuid, std::unique_ptr<RestartCountdown>> countdowns_;
};

} // namespace runyard
