#include "Runyard/engine/supervision/RestartPolicy.h"

#include <QMetaObject>

#include "Runyard/engine/supervision/RestartCountdown.h"
#include "Runyard/engine/supervision/RunRecords.h"
#include "Runyard/engine/supervision/StopMarks.h"

namespace runyard {

RestartPolicy::AfterExit RestartPolicy::afterExit(int status, bool stoppedByApp, bool autoRestart,
                                                  bool suppressed) {
    if (status == 0 || stoppedByApp) return AfterExit::stopped;
    return autoRestart && !suppressed ? AfterExit::crashedAndRestarting : AfterExit::crashed;
}

RestartPolicy::RestartPolicy(StopMarks& marks, RunRecords& records, RestartNow restartNow, QObject* parent)
    : QObject(parent), marks_(marks), records_(records), restartNow_(std::move(restartNow)) {}

RestartPolicy::~RestartPolicy() = default;

void RestartPolicy::cancel(const platform::Uuid& id) {
    auto found = countdowns_.find(id);
    if (found == countdowns_.end()) return;
    // The countdown may be the caller (its own last tick): it is released once the event loop is back.
    std::shared_ptr<RestartCountdown> task(found->second.release());
    countdowns_.erase(found);
    task->cancel();
    QMetaObject::invokeMethod(
        this, [task] {}, Qt::QueuedConnection);
    emit countdownsChanged();
}

void RestartPolicy::cancelAll() {
    while (!countdowns_.empty())
        cancel(countdowns_.begin()->first);
}

bool RestartPolicy::scheduleAutoRestart(const RunningProcessPtr& entry, int64_t delaySeconds) {
    if (delaySeconds < 0) return false;
    // A second countdown replaces the first instead of running beside it.
    cancel(entry->id());
    if (delaySeconds == 0) {
        entry->appendStatusLine("🔄 Auto-restarting immediately...");
        restartNow_(entry);
        return entry->status().isActive();
    }
    entry->setStatus(ProcessStatus::restarting(delaySeconds));
    entry->appendStatusLine("⏱ Auto-restart in " + std::to_string(delaySeconds) + " seconds...");
    countdowns_[entry->id()] = std::make_unique<RestartCountdown>(
        entry, delaySeconds, [this](const RunningProcessPtr& ended) { countdownFinished(ended); });
    emit countdownsChanged();
    return true;
}

void RestartPolicy::countdownFinished(const RunningProcessPtr& entry) {
    const platform::Uuid id = entry->id();
    cancel(id);
    if (marks_.suppressesAutoRestart(*entry)) {
        // Stopped while counting down: the run ends here instead of waiting for a restart that never comes.
        entry->setStatus(ProcessStatus::stopped());
        entry->appendStatusLine("⏹ Auto-restart cancelled");
        records_.finishRunWithLastExit(entry);
        marks_.clear(id);
        return;
    }
    restartNow_(entry);
}

void RestartPolicy::cancelAutoRestart(const RunningProcessPtr& entry) {
    if (!entry->status().is(ProcessStatus::Kind::restarting)) return;
    cancel(entry->id());
    entry->setStatus(ProcessStatus::crashed(1));
    entry->appendStatusLine("⏹ Auto-restart cancelled");
    // Nothing will continue the run: it is finished, so the tool no longer shows it as restarting.
    records_.finishRun(entry, 1);
}

} // namespace runyard
