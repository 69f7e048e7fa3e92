/*
 * Stops and restarts tool runs and looks for orphans, keeping the slow registry work off the
 * calling thread. A stop runs on a ladder thread with its own copies of what it needs. A restart
 * does the same, then queues a step to the application object's thread, where the entry is
 * stripped of the old run and handed to the launcher. The orphan search goes through the executor,
 * which passes the list it found to a second function.
 */
#include "Runyard/engine/supervision/ToolRunControl.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "Runyard/engine/supervision/BackgroundExecutor.h"
#include "Runyard/engine/supervision/LadderThreads.h"
#include "Runyard/engine/supervision/ProcessManagerHost.h"
#include "Runyard/engine/supervision/RunLauncher.h"
#include "Runyard/engine/supervision/StopMarks.h"
#include "shared/platform/ProcessInfo.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard {

namespace {

// Flags every live row of the run's command, then runs the stop ladder on the run. Blocks for up to
// about 21 s, so it runs on a thread of its own, never on the executor that orders the app's own writes.
void stopToolRun(RuntimeRegistry& registry, const std::string& instanceId, bool force) {
    std::optional<RuntimeInstance> row;
    try {
        row = registry.instance(instanceId);
    } catch (const std::exception&) {
        return;
    }
    // A failed read and an id without a row end the same way: nothing is flagged or signalled.
    if (!row) return;
    // Flagging has a try block of its own, so a registry that cannot be written does not keep the
    // ladder from running.
    try {
        registry.requestStop(registry.instancesForCommand(row->commandId.value_or("")));
    } catch (const std::exception&) {
    }
    try {
        row->stopInstance(registry, force);
    } catch (const std::exception&) {
    }
}

} // namespace

ToolRunControl::ToolRunControl(ProcessManagerHost* host, std::shared_ptr<RuntimeRegistry> registry,
                               BackgroundExecutor& executor, StopMarks& marks, RunLauncher& launcher,
                               QObject* parent)
    : QObject(parent), host_(host), registry_(std::move(registry)), executor_(executor), marks_(marks),
      launcher_(launcher) {}

void ToolRunControl::requestStop(const RunningProcessPtr& entry, bool force) {
    if (!registry_ || !entry->externalInstanceId()) return;
    entry->appendStatusLine(force ? "⏹ Force stopping (SIGKILL)..."
                                  : "⏹ Stopping (SIGINT → SIGTERM → SIGKILL)...");
    // The thread shares ownership of the registry and copies the id, because this object may go
    // and the entry may drop its id while the ladder runs.
    runOnLadderThread([registry = registry_, id = *entry->externalInstanceId(), force] {
        stopToolRun(*registry, id, force);
    });
}

void ToolRunControl::restart(const RunningProcessPtr& entry, const CommandConfig& config) {
    if (!registry_ || !entry->externalInstanceId()) return;
    entry->appendStatusLine("");
    entry->appendStatusLine("🔄 Restarting (stopping the command-line run first)...");
    // Set before the ladder starts, so that automatic restart stays suppressed while the run goes
    // down; the queued step clears it.
    marks_.suppressAutoRestart(entry->id());
    // Neither pointer keeps its target alive: the control or the entry may be gone when the ladder
    // ends, and the queued step then does nothing.
    QPointer<ToolRunControl> self(this);
    std::weak_ptr<RunningProcess> weakEntry = entry;
    runOnLadderThread([registry = registry_, id = *entry->externalInstanceId(), self, weakEntry, config] {
        // Blocks until the ladder is done, so the relaunch is not queued while the old run is
        // still being stopped.
        stopToolRun(*registry, id, false);
        // Ladder threads are not waited for at exit: the hand-back needs the application still there.
        auto* application = QCoreApplication::instance();
        if (!application) return;
        // The entry, the marks and the launcher are touched only in this queued function, on the
        // application object's thread, not on the ladder thread.
        QMetaObject::invokeMethod(
            application,
            [self, weakEntry, config] {
                auto live = weakEntry.lock();
                if (!self || !live) return;
                // The entry gives up the tool's run before the relaunch; a registry pass that
                // still carries the old id then finds a mismatch and leaves the entry alone.
                live->setExternalInstanceId(std::nullopt);
                live->externalPgid = 0;
                live->externalLeafPid = 0;
                live->externalStartTvsec = 0;
                live->externalOutputCursor = {};
                RunLauncher::beginRelaunch(*live);
                live->clearDetectedURLs();
                live->appendStatusLine("");
                live->appendStatusLine("🔄 Restarting... (restart #" + std::to_string(live->restartCount()) +
                                       ")");
                // The marks go before the launch, so the new run does not start with automatic
                // restart suppressed.
                self->marks_.clear(live->id());
                self->launcher_.buildChain(live, config);
            },
            Qt::QueuedConnection);
    });
}

void ToolRunControl::detectOrphanedRuns() {
    if (!registry_) return;
    executor_.post(
        this,
        [registry = registry_] {
            // This session's own runs are no orphans: their manager is this very process.
            const pid_t self = getpid();
            // A pid can be reused, so the start time is compared too: a row of manager 500 started
            // at 1000 is an orphan to a process 500 started at 2000.
            const int64_t selfStart = platform::processStartTime(self).value_or(-1);
            std::vector<RuntimeInstance> orphans;
            try {
                for (auto& row : registry->liveInstances())
                    if (row.source == "app" &&
                        !(row.managerPid == self && row.managerStartTvsec == selfStart))
                        orphans.push_back(std::move(row));
            } catch (const std::exception&) {
            }
            return orphans;
        },
        [this](std::vector<RuntimeInstance> orphans) {
            // An empty list, also the result of a failed registry read, is not reported.
            if (!orphans.empty() && host_) host_->recordRecoveredOrphans(orphans);
        });
}

} // namespace runyard
