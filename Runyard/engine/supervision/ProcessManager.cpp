/*
 * Builds the parts that supervise runs and gives them references to the shared marks, records and
 * executor they work on. Restarts reach back through the manager: the policy and the launcher are
 * built before the restarter, so they get callbacks that call restart() and restartAdHoc().
 * Changes to marks, countdowns and writers go out as the manager's own signals.
 */
#include "Runyard/engine/supervision/ProcessManager.h"

#include "shared/runtime/OutputStore.h"

namespace runyard {

ProcessManager::ProcessManager(ProcessManagerHost* host)
    : ProcessManager(host, RuntimeRegistry::shared(), OutputStore::shared()) {}

void ProcessManager::openSharedStores() {
    try {
        RuntimeRegistry::shared();
        OutputStore::shared();
    } catch (...) {
    }
}

// Members are built in the order the class declares them, not in the order written here, and later
// parts take references to earlier ones: restarts_ needs marks_ and records_, exits_ needs all
// three. Moving a declaration in the header can hand out a part that is not built yet.
ProcessManager::ProcessManager(ProcessManagerHost* host, std::shared_ptr<RuntimeRegistry> registry,
                               std::shared_ptr<OutputStore> outputStore)
    : host_(host),
      marks_({[this] { emit suppressAutoRestartForChanged(); }, [this] { emit stopRequestedForChanged(); },
              [this] { emit pendingStopIdsChanged(); }}),
      records_(host, std::move(registry), std::move(outputStore), executor_, heapTrimmer_, this),
      restarts_(
          marks_, records_, [this](const RunningProcessPtr& entry) { restart(entry); }, this),
      exits_(marks_, records_, restarts_),
      launcher_(host, marks_, records_, exits_, heapTrimmer_,
                {[this](const RunningProcessPtr& entry) { restart(entry); },
                 [this](const RunningProcessPtr& entry) { restartAdHoc(entry); }},
                this),
      toolRuns_(host, records_.registry(), executor_, marks_, launcher_, this),
      restarter_(host, marks_, restarts_, exits_, launcher_, toolRuns_, this),
      stopper_(host, marks_, restarts_, records_, launcher_, toolRuns_, heapTrimmer_, this),
      memoryLoop_(host, this) {
    connect(&restarts_, &RestartPolicy::countdownsChanged, this, &ProcessManager::restartTasksChanged);
    connect(&records_, &RunRecords::outputWritersChanged, this, &ProcessManager::outputWritersChanged);
}

ProcessManager::~ProcessManager() {
    // The countdowns go with the restart policy, silently.
    records_.closeAll();
    launcher_.endAllNow();
    // Waits while the parts still exist, since members are destroyed only after this body ends.
    executor_.waitForIdle();
}

// --- Background loops ---

void ProcessManager::startBackgroundTasks() {
    if (!memoryLoop_.start()) return;
    startRegistryWatcher();
}

void ProcessManager::startRegistryWatcher() {
    if (!records_.registry()) return;
    emit registryWatchRequested();
}

} // namespace runyard
