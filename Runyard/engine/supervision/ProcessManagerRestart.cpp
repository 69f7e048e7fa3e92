// Restarting by hand (ended or running entries) and automatically after a countdown.
#include <signal.h>

#include <QMetaObject>

#include "Runyard/engine/supervision/ChildProcess.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/engine/supervision/RestartCountdown.h"

namespace runyard {

namespace {

// A restarting entry counts as ended because its process has exited and only the countdown is
// left, so restart() accepts it. ProcessStatus::isActive() is true for that kind as well, so the
// two tests are not opposites.
bool hasEnded(const RunningProcess& entry) {
    const auto kind = entry.status().kind();
    return kind == ProcessStatus::Kind::crashed || kind == ProcessStatus::Kind::restarting ||
           kind == ProcessStatus::Kind::stopped;
}

// Returns a copy of the first saved command with the entry's id. A null host, an entry without an
// id and an id no longer in the list all give nullopt, so callers need no separate host check.
std::optional<CommandConfig> savedCommandFor(ProcessManagerHost* state, const RunningProcess& entry) {
    if (!state || !entry.commandConfigId()) return std::nullopt;
    for (const auto& config : state->savedCommands())
        if (config.id == *entry.commandConfigId()) return config;
    return std::nullopt;
}

constexpr const char* commandNotFound = "✖ Cannot restart: command configuration not found";

} // namespace

// --- The countdown ---

RestartCountdown::RestartCountdown(ProcessManager& manager, const RunningProcessPtr& entry,
                                   int64_t delaySeconds)
    : manager_(manager), entry_(entry), remaining_(delaySeconds) {
    // Qt's default coarse timers may be off by about 5%, which would make the seconds shown
    // uneven.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1000);
    // With the timer itself as context, the connection ends with it, so the captured this is not
    // used after the countdown is destroyed.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
    // Below 1 the timer never starts and countdownFinished() is never reached;
    // scheduleAutoRestart() deals with zero and negative delays before creating a countdown.
    if (remaining_ >= 1) timer_.start();
}

// With a delay of 3 the scheduler shows 3, the first two ticks show 2 and 1, and the third
// finishes, so 0 is never shown.
void RestartCountdown::tick() {
    auto entry = entry_.lock();
    if (!entry) {
        timer_.stop(); // the entry is gone: the countdown ends
        return;
    }
    if (remaining_ > 1) {
        --remaining_;
        entry->setStatus(ProcessStatus::restarting(remaining_));
        return;
    }
    timer_.stop();
    // This call removes the countdown from the manager's map, so no member may be used after it.
    manager_.countdownFinished(entry);
}

void ProcessManager::cancelRestartTask(const RunningProcess& entry) {
    dropRestartTask(entry.id());
}

// The id may be a reference to the map's own key, as in terminateAllForQuit(), so it must not be
// read once the element is erased.
void ProcessManager::dropRestartTask(const platform::Uuid& id) {
    auto found = restartTasks_.find(id);
    if (found == restartTasks_.end()) return;
    // The countdown may be the caller (its own last tick): it is released once the event loop is back.
    std::shared_ptr<RestartCountdown> task(found->second.release());
    restartTasks_.erase(found);
    task->cancel();
    // The queued empty lambda holds the last reference, and destroying it after delivery frees the
    // countdown.
    QMetaObject::invokeMethod(
        this, [task] {}, Qt::QueuedConnection);
    emit restartTasksChanged();
}

// Returns whether a restart is under way: false for a negative delay, true once a countdown runs,
// and for zero whatever status restart() left behind.
bool ProcessManager::scheduleAutoRestart(const RunningProcessPtr& entry, int64_t delaySeconds) {
    if (delaySeconds < 0) return false;
    // A second countdown replaces the first instead of running beside it.
    cancelRestartTask(*entry);
    if (delaySeconds == 0) {
        entry->appendStatusLine("🔄 Auto-restarting immediately...");
        restart(entry);
        return entry->status().isActive();
    }
    entry->setStatus(ProcessStatus::restarting(delaySeconds));
    entry->appendStatusLine("⏱ Auto-restart in " + std::to_string(delaySeconds) + " seconds...");
    // The map owns the countdown, which holds the entry only weakly and so does not keep a removed
    // entry alive.
    restartTasks_[entry->id()] = std::make_unique<RestartCountdown>(*this, entry, delaySeconds);
    emit restartTasksChanged();
    return true;
}

void ProcessManager::countdownFinished(const RunningProcessPtr& entry) {
    const platform::Uuid id = entry->id();
    cancelRestartTask(*entry);
    if (shouldSuppressAutoRestart(*entry)) {
        // Stopped while counting down: the run ends here instead of waiting for a restart that never comes.
        entry->setStatus(ProcessStatus::stopped());
        entry->appendStatusLine("⏹ Auto-restart cancelled");
        auto last = lastExitStatus_.find(id);
        finishRun(entry, last == lastExitStatus_.end() ? 0 : last->second);
        clearStopMarks(id);
        return;
    }
    // The status is still restarting here, which hasEnded() lets through.
    restart(entry);
}

// Ends the entry as crashed with code 1, whereas a countdown that finds a stop mark ends as
// stopped with the last recorded exit status.
void ProcessManager::cancelAutoRestart(const RunningProcessPtr& entry) {
    if (!entry->status().is(ProcessStatus::Kind::restarting)) return;
    cancelRestartTask(*entry);
    entry->setStatus(ProcessStatus::crashed(1));
    entry->appendStatusLine("⏹ Auto-restart cancelled");
    // Nothing will continue the run: it is finished, so the tool no longer shows it as restarting.
    finishRun(entry, 1);
}

// --- By hand ---

void ProcessManager::beginRelaunch(RunningProcess& entry) {
    // The finished run is added before the times are reset: 40 s accumulated plus a run of 25 s
    // gives 65 s.
    entry.setAccumulatedUptime(entry.accumulatedUptime() + entry.uptime());
    entry.setRestartCount(entry.restartCount() + 1);
    entry.setStatus(ProcessStatus::starting());
    entry.setStartedAt(platform::now());
    entry.setEndedAt(std::nullopt);
}

void ProcessManager::restart(const RunningProcessPtr& entry) {
    if (!hasEnded(*entry) || shouldSuppressAutoRestart(*entry)) return;
    if (entry->isAdHoc()) {
        restartAdHoc(entry);
        return;
    }
    // Looked up before anything changes, so a missing command leaves the status, restart count and
    // pending countdown as they were.
    auto config = savedCommandFor(host_, *entry);
    if (!config) {
        entry->appendErrorLine(commandNotFound);
        return;
    }
    host_->setSelectedProcessId(entry->id());
    // A restart by hand during a countdown must end it, or its last tick would come during the new
    // run.
    cancelRestartTask(*entry);
    eraseId(stopRequestedFor_, entry->id());
    beginRelaunch(*entry);
    entry->clearDetectedURLs();
    entry->appendStatusLine("");
    entry->appendStatusLine("🔄 Restarting... (restart #" + std::to_string(entry->restartCount()) + ")");
    buildChain(entry, *config);
}

// There is no saved configuration to look up, so the entry's own command text and directory are
// run again.
void ProcessManager::restartAdHoc(const RunningProcessPtr& entry) {
    if (!entry->isAdHoc() || !hasEnded(*entry) || !host_) return;
    host_->setSelectedProcessId(entry->id());
    cancelRestartTask(*entry);
    eraseId(stopRequestedFor_, entry->id());
    // A stop marked while nothing ran must not turn the next crash into a stop.
    eraseId(suppressAutoRestartFor_, entry->id());
    beginRelaunch(*entry);
    entry->appendStatusLine("");
    entry->appendStatusLine("🔄 Restarting ad-hoc command... (restart #" +
                            std::to_string(entry->restartCount()) + ")");
    runAdHocChain(entry, entry->commandText(), entry->workingDirectory());
}

void ProcessManager::restartRunning(const RunningProcessPtr& entry) {
    if (!entry->status().isActive()) {
        if (entry->status().is(ProcessStatus::Kind::crashed) ||
            entry->status().is(ProcessStatus::Kind::stopped))
            restart(entry);
        return;
    }
    std::optional<CommandConfig> config;
    if (entry->isAdHoc()) {
        if (!host_) return;
    } else {
        config = savedCommandFor(host_, *entry);
        if (!config) {
            entry->appendErrorLine(commandNotFound);
            return;
        }
        if (entry->externalInstanceId()) {
            restartToolRun(entry, *config);
            return;
        }
    }
    auto child = entry->process;
    if (!child || !child->isRunning()) return;
    entry->appendStatusLine("");
    entry->appendStatusLine(entry->isAdHoc() ? "🔄 Restarting ad-hoc command (sending SIGTERM)..."
                                             : "🔄 Restarting (sending SIGTERM)...");
    // Marked before the signal, so that the exit is not also answered with an automatic restart.
    insertId(suppressAutoRestartFor_, entry->id());
    QPointer<ProcessManager> self(this);
    // The child stores the handler and the entry holds the child, so a strong reference here would
    // form a cycle.
    std::weak_ptr<RunningProcess> weakEntry = entry;
    const std::string command = entry->commandText(), directory = entry->workingDirectory();
    child->setTerminationHandler([self, weakEntry, config, command, directory](int status, bool bySignal) {
        auto target = weakEntry.lock();
        if (!self || !target) return;
        // The old run is closed first, because relaunchAfterExit() overwrites its status and
        // times.
        self->handleTermination(target, status, bySignal);
        self->relaunchAfterExit(target, config, command, directory);
    });
    // Sent only after the handler is in place. The relaunch waits for the actual exit, however
    // long that takes.
    child->signalGroup(SIGTERM);
}

// An empty config means an ad-hoc command. The values are those captured when the restart was
// requested, so later edits to the saved command are not used.
void ProcessManager::relaunchAfterExit(const RunningProcessPtr& entry,
                                       const std::optional<CommandConfig>& config,
                                       const std::string& adHocCommand, const std::string& adHocDirectory) {
    beginRelaunch(*entry);
    entry->clearDetectedURLs();
    entry->appendStatusLine("");
    if (config) {
        entry->appendStatusLine("🔄 Restarting... (restart #" + std::to_string(entry->restartCount()) + ")");
        buildChain(entry, *config);
    } else {
        entry->appendStatusLine("🔄 Restarting ad-hoc command... (restart #" +
                                std::to_string(entry->restartCount()) + ")");
        runAdHocChain(entry, adHocCommand, adHocDirectory);
    }
}

} // namespace runyard
