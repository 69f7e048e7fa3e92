// The manager's background loops: memory statistics every 2 s and the registry watcher every 0.5 s,
// both started once when launching has finished (the watcher by whoever answers registryWatchRequested).
#include <QTimer>

#include "Runyard/engine/supervision/ChildProcess.h"
#include "Runyard/engine/supervision/MemoryStatistics.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "shared/platform/ProcessInfo.h"

namespace runyard {

namespace {
constexpr const char* memoryStatisticsTimerName = "runyard.memoryStatistics";
constexpr int memoryStatisticsPeriodMilliseconds = 2000;
} // namespace

void ProcessManager::startBackgroundTasks() {
    if (findChild<QTimer*>(memoryStatisticsTimerName, Qt::FindDirectChildrenOnly)) return;
    auto* timer = new QTimer(this);
    timer->setObjectName(memoryStatisticsTimerName);
    timer->setSingleShot(true);
    timer->setInterval(memoryStatisticsPeriodMilliseconds);
    // Each pass comes 2 s after the previous one ended.
    connect(timer, &QTimer::timeout, this, [this, timer] {
        updateMemoryStats();
        timer->start();
    });
    timer->start();
    startRegistryWatcher();
}

void ProcessManager::startRegistryWatcher() {
    if (!registry_) return;
    emit registryWatchRequested();
}

void ProcessManager::updateMemoryStats() {
    if (!host_) return;
    // One scan of the process table serves every entry of the pass.
    std::optional<ProcessTreeSnapshot> table;
    for (const auto& entry : host_->runningProcesses()) {
        if (!entry->status().isActive()) continue;
        pid_t root = 0;
        if (entry->externalInstanceId()) {
            // A tool run is measured from its command, not from the tool's supervisor; a reused pid is not
            // it.
            root = entry->externalLeafPid;
            if (root <= 0) continue;
            if (entry->externalStartTvsec != 0 && !platform::isSameProcess(root, entry->externalStartTvsec))
                continue;
        } else {
            if (!entry->process || !entry->process->isRunning()) continue;
            root = entry->process->pid();
        }
        if (!table) table = ProcessTreeSnapshot::capture();
        const uint64_t bytes = table->residentBytes(root);
        if (bytes != 0) entry->setMemoryUsageBytes(bytes);
    }
}

} // namespace runyard
